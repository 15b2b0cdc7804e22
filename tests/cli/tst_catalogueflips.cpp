// A real catalogue, damaged byte by byte: flipped bytes at and beside page
// boundaries and at a few fixed random places, and cut short. Every command
// of quorvel-cli that opens it ends in time with a Chinese message and a
// status that says it could not run, and leaves the damaged file as it was.
#include "BackupBench.h"
#include "ProgramProcess.h"
#include "ScopedEnv.h"
#include "TestVolumes.h"
#include "catalogue/CatalogueStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace quorvel;
using test::ProgramResult;
using test::TestVolume;

namespace {

const QString kCli = QStringLiteral(QUORVEL_CLI_EXECUTABLE);
// The catalogue's page size (SQLCipher's default is 4096; catalogues of the
// older format keep 1024), read from its length in initTestCase.
qint64 kPage = 4096;

// SQLCipher's reserve at the end of each page: a 16-byte IV and a 20-byte
// HMAC of the page and IV, rounded up to 48 bytes with random padding that
// no HMAC covers.
constexpr qint64 kUnreadPadding = 48 - 16 - 20;

enum class Damage { Flip, Truncate };

bool HasChinese(const QString& text) {
    static const QRegularExpression han(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    return text.contains(han);
}

} // namespace

class TestCatalogueFlips : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void everyCommandRefusesTheDamage_data();
    void everyCommandRefusesTheDamage();
    void aFailedReadLeavesTheCatalogue_data();
    void aFailedReadLeavesTheCatalogue();

private:
    ProgramResult Cli(const QStringList& arguments) const {
        return test::RunProgram(kCli, arguments, bench_->folder.path(), 60000);
    }
    // The program folder as the backup left it, with catalogue in place.
    void Reset(const QByteArray& catalogue);

    std::optional<test::ScopedRuntimeFolder> runtime_;
    std::unique_ptr<test::BackupBench> bench_;
    std::unique_ptr<TestVolume> disk_;
    QString target_;
    QByteArray pristine_;
};

void TestCatalogueFlips::initTestCase() {
    QVERIFY(QFileInfo(kCli).isExecutable());
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    runtime_.emplace();
    bench_ = std::make_unique<test::BackupBench>();
    disk_ = TestVolume::Ext4(32);
    QVERIFY(disk_);
    for (int i = 0; i < 40; ++i)
        test::WriteFile(bench_->source + QStringLiteral("/d%1/f%2.txt").arg(i % 4).arg(i),
                        1000 + i * 37, char('a' + i % 26));
    target_ = disk_->mountPoint() + QStringLiteral("/backup/");
    bench_->Target(target_);
    bench_->Run();
    QCOMPARE(bench_->Rows(QStringLiteral("SELECT COUNT(*) FROM BackupLog")), QStringList{"40"});
    pristine_ = test::ReadAll(bench_->folder.file(QLatin1String(kCatalogueFileName)));
    // Enough pages for the offsets below, the last one apart from them.
    if (pristine_.size() % 4096 != 0)
        kPage = 1024;
    QCOMPARE(pristine_.size() % kPage, 0);
    QVERIFY2(pristine_.size() >= 4 * 4096, QByteArray::number(pristine_.size()));
    // The undamaged catalogue opens for every command.
    const ProgramResult status = Cli({QStringLiteral("status")});
    QVERIFY2(status.exitCode == 0, status.Describe());
}

void TestCatalogueFlips::cleanupTestCase() {
    bench_.reset();
    disk_.reset();
    runtime_.reset();
}

void TestCatalogueFlips::Reset(const QByteArray& catalogue) {
    QDir folder(bench_->folder.path());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        if (name.startsWith(QLatin1String("qvdb")))
            QVERIFY(folder.remove(name));
    test::WriteAll(bench_->folder.file(QLatin1String(kCatalogueFileName)), catalogue);
}

void TestCatalogueFlips::everyCommandRefusesTheDamage_data() {
    QTest::addColumn<int>("damage");
    QTest::addColumn<qint64>("offset"); // the byte flipped, or the length cut to (-1: last page)

    const auto flip = [](const char* name, qint64 offset) {
        QTest::newRow(name) << int(Damage::Flip) << offset;
    };
    const auto cut = [](const char* name, qint64 length) {
        QTest::newRow(name) << int(Damage::Truncate) << length;
    };
    // clang-format off
    flip("flip salt 0", 0);
    flip("flip first page 16", 16);
    // The last bytes of every page are padding SQLCipher fills at random
    // and never reads: a flip there changes nothing the catalogue holds.
    flip("flip page padding 4095", 4095);
    flip("flip end of first page's HMAC", -4);
    flip("flip start of second page 4096", 4096);
    flip("flip third page 8292", 8192 + 100);
    flip("flip last page", -1);
    // Fixed places picked once at random (seed 26) within the first pages.
    flip("flip random 1733", 1733);
    flip("flip random 6150", 6150);
    flip("flip random 11021", 11021);
    cut("cut to nothing", 0);
    cut("cut to half", -2);
    cut("cut to a page boundary", kPage);
    cut("cut one byte short", -3);
    // clang-format on
}

void TestCatalogueFlips::everyCommandRefusesTheDamage() {
    QFETCH(int, damage);
    QFETCH(qint64, offset);
    QByteArray damaged = pristine_;
    const qint64 size = pristine_.size();
    if (Damage(damage) == Damage::Flip) {
        const qint64 at = offset == -1 ? size - kPage + 200 : offset == -4 ? kPage - 13 : offset;
        if (at % kPage >= kPage - kUnreadPadding) {
            // Harmless: every command reads the catalogue as it was.
            Reset(damaged);
            const ProgramResult status = Cli({QStringLiteral("status")});
            QVERIFY2(status.exitCode == 0, status.Describe());
            const QString source = bench_->source + QStringLiteral("/d1/f1.txt");
            const ProgramResult versions = Cli({QStringLiteral("versions"), source});
            Reset(pristine_);
            const ProgramResult expected = Cli({QStringLiteral("versions"), source});
            QCOMPARE(versions.exitCode, expected.exitCode);
            QCOMPARE(versions.out, expected.out);
            return;
        }
        damaged[at] = char(damaged.at(at) ^ 0x5a);
    } else {
        damaged.truncate(offset == -2   ? size / 2 / kPage * kPage + 1000
                         : offset == -3 ? size - 1
                                        : offset);
    }

    QTemporaryDir restoreTo;
    const QString source = bench_->source + QStringLiteral("/d1/f1.txt");
    struct Command {
        QStringList arguments;
        bool mayRepair; // may set the damaged file aside and start again from a good copy
    };
    const QList<Command> commands = {
        {{"status"}, false},
        {{"versions", source}, false},
        {{"disks"}, false},
        {{"verify", "--progress=none"}, false},
        {{"restore", "--to", restoreTo.path(), "--overwrite", "never", "--progress=none"}, false},
        {{"backup", "--progress=none"}, true},
        {{"rebuild", target_}, true},
    };
    for (const Command& command : commands) {
        Reset(damaged);
        const ProgramResult run = Cli(command.arguments);
        const QByteArray what = command.arguments.first().toUtf8() + ": " + run.Describe();
        // Ended by itself, in time, with a status of its own.
        QVERIFY2(run.exitCode >= 0 && run.exitCode <= 4, what.constData());
        const QString catalogue = bench_->folder.file(QLatin1String(kCatalogueFileName));
        if (run.exitCode == 0) {
            // Only a command that mends: the damaged file set aside, byte for
            // byte, and a sound catalogue in its place.
            QVERIFY2(command.mayRepair, what.constData());
            bool kept = false;
            for (const QString& name : QDir(bench_->folder.path()).entryList(QDir::Files))
                kept = kept || (name.startsWith(QLatin1String("qvdb_other")) &&
                                test::ReadAll(bench_->folder.file(name)) == damaged);
            QVERIFY2(kept, what.constData());
            // rebuild says where it kept the file it replaced.
            if (command.arguments.first() == QLatin1String("rebuild"))
                QVERIFY2(run.out.contains(QLatin1String("qvdb_other")), what.constData());
            const ProgramResult status = Cli({QStringLiteral("status")});
            QVERIFY2(status.exitCode == 0, status.Describe());
            continue;
        }
        QVERIFY2(HasChinese(run.err), what.constData());
        if (QFileInfo::exists(catalogue) && test::ReadAll(catalogue) == damaged)
            continue;
        // Set aside rather than kept in place: still there, byte for byte.
        bool kept = false;
        for (const QString& name : QDir(bench_->folder.path()).entryList(QDir::Files))
            kept = kept || (name.startsWith(QLatin1String("qvdb_other")) &&
                            test::ReadAll(bench_->folder.file(name)) == damaged);
        QVERIFY2(kept && command.mayRepair, what.constData());
    }
}

void TestCatalogueFlips::aFailedReadLeavesTheCatalogue_data() {
    QTest::addColumn<QByteArray>("errorNumber");
    QTest::addColumn<QStringList>("arguments");
    // clang-format off
    QTest::newRow("backup EACCES") << QByteArray("13") << QStringList{"backup", "--progress=none"};
    QTest::newRow("backup EIO") << QByteArray("5") << QStringList{"backup", "--progress=none"};
    QTest::newRow("status EIO") << QByteArray("5") << QStringList{"status"};
    QTest::newRow("rebuild EACCES") << QByteArray("13") << QStringList{"rebuild", target_};
    // clang-format on
}

// Every read of the catalogue's pages fails (libfiu's preload): the sound
// catalogue must not be taken for damaged or foreign and set aside.
void TestCatalogueFlips::aFailedReadLeavesTheCatalogue() {
    QFETCH(QByteArray, errorNumber);
    QFETCH(QStringList, arguments);
    const QString fiu = QStringLiteral("/usr/lib/fiu/");
    if (!QFileInfo::exists(fiu + QStringLiteral("fiu_posix_preload.so")))
        QSKIP("libfiu's preload libraries are not installed (fiu-utils)");
    Reset(pristine_);
    ProgramResult run;
    {
        // SQLite reads its pages with pread alone.
        const test::ScopedEnv enable("FIU_ENABLE",
                                     "enable name=posix/io/rw/pread,failinfo=" + errorNumber);
        const test::ScopedEnv control("FIU_CTRL_FIFO", QByteArray(""));
        const test::ScopedEnv asan("ASAN_OPTIONS",
                                   qgetenv("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        const test::ScopedEnv preload(
            "LD_PRELOAD", QFile::encodeName(fiu + QStringLiteral("fiu_run_preload.so ") + fiu +
                                            QStringLiteral("fiu_posix_preload.so")));
        run = Cli(arguments);
    }
    QVERIFY2(run.exitCode == 4, run.Describe());
    // rebuild reads the target's copy first and refuses it as unreadable.
    QVERIFY2(run.err.contains(QStringLiteral("无法读取")) ||
                 (arguments.first() == QLatin1String("rebuild") && HasChinese(run.err)),
             run.Describe());
    QCOMPARE(test::ReadAll(bench_->folder.file(QLatin1String(kCatalogueFileName))), pristine_);
    for (const QString& name : QDir(bench_->folder.path()).entryList(QDir::Files))
        QVERIFY2(!name.startsWith(QLatin1String("qvdb_other")), qPrintable(name));
    // And the catalogue serves the next run as before.
    const ProgramResult status = Cli({QStringLiteral("status")});
    QVERIFY2(status.exitCode == 0, status.Describe());
}

QTEST_GUILESS_MAIN(TestCatalogueFlips)
#include "tst_catalogueflips.moc"
