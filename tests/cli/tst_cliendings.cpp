// How quorvel-cli backup ends, through the real executable on real volumes:
// each way of ending gives its exit status, and whatever way it ended, the
// rows of the catalogue are exactly the copies on the disk.
#include "BackupBench.h"
#include "ProgramProcess.h"
#include "ScopedEnv.h"
#include "TestVolumes.h"
#include "catalogue/BackupPaths.h"
#include "config/SettingsStore.h"
#include "engine/TargetTree.h"
#include "platform/CopyFileAt.h"
#include "platform/PathCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace quorvel;
using test::ProgramProcess;
using test::ProgramResult;
using test::TestVolume;

namespace {

const QString kCli = QStringLiteral(QUORVEL_CLI_EXECUTABLE);
const QString kWriteOnly = QStringLiteral("/sys/bus/pci/rescan");

enum class Ending {
    Success,
    UnreadableFile,
    FullAfterSomeCopies,
    DiskVanished,
    FirstSignal,
    SecondSignal,
    OutputFull,
    TwoRunsInOneSecond,
};

// A source file of size bytes that reads as zeros and takes no room.
void WriteSparseFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));
}

// The names of the copies below the target folder, the program's own
// folders and the catalogue copy aside.
QStringList CopiesOnDisk(const QString& target) {
    QStringList names;
    for (const QString& file : test::FilesBelow(target))
        if (!file.startsWith("Quorvel."))
            names.append(file.section('/', -1));
    names.sort();
    return names;
}

} // namespace

Q_DECLARE_METATYPE(Ending)

class TestCliEndings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void endings_data();
    void endings();

private:
    std::optional<test::ScopedRuntimeFolder> runtime_;
};

void TestCliEndings::init() {
    runtime_.emplace();
    QVERIFY(runtime_->Valid());
}

void TestCliEndings::cleanup() {
    runtime_.reset();
}

void TestCliEndings::endings_data() {
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error"); // on standard error
    // clang-format off
    QTest::newRow("success") << Ending::Success << 0 << "";
    QTest::newRow("unreadable file") << Ending::UnreadableFile << 1 << "";
    QTest::newRow("full after some copies") << Ending::FullAfterSomeCopies << 1 << "备份磁盘已写满!";
    QTest::newRow("disk vanished") << Ending::DiskVanished << 1 << "";
    QTest::newRow("first signal") << Ending::FirstSignal << 3 << "备份已中止";
    QTest::newRow("second signal") << Ending::SecondSignal << 3 << "再次收到中止信号";
    QTest::newRow("output to /dev/full") << Ending::OutputFull << 4 << "写入失败";
    QTest::newRow("two runs in one second") << Ending::TwoRunsInOneSecond << 0 << "";
    // clang-format on
}

void TestCliEndings::endings() {
    QFETCH(Ending, ending);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    const bool large = ending == Ending::FirstSignal || ending == Ending::SecondSignal;
    const bool many = ending == Ending::DiskVanished;
    auto volume = TestVolume::Ext4(large ? 1400 : many ? 128 : 24);
    QVERIFY(volume);
    test::BackupBench bench;
    const QString target = volume->mountPoint() + "/backup/";
    test::WriteFile(bench.source + "/a.txt", 1000, 'a');
    test::WriteFile(bench.source + "/b.txt", 2000, 'b');
    bench.Target(target);
    if (ending == Ending::FullAfterSomeCopies)
        for (const char* name : {"1.bin", "2.bin", "3.bin", "4.bin", "5.bin", "6.bin"})
            test::WriteFile(bench.source + "/" + name, 4 << 20, name[0]);
    // Root reads every file it may open: for root the file is a sysfs
    // attribute that can only be written, bound over it.
    const QString secret = bench.source + "/secret.txt";
    std::unique_ptr<QString, void (*)(QString*)> bound(nullptr, [](QString* path) {
        test::Run("umount", {*path});
        delete path;
    });
    if (ending == Ending::UnreadableFile) {
        bench.properties.strategy.isWaitNext = 1; // no retries after a pause
        SaveSettings(bench.properties);
        test::WriteFile(secret, 100, 's');
        if (::geteuid() != 0) {
            QVERIFY(QFile::setPermissions(secret, {}));
        } else {
            if (!QFileInfo::exists(kWriteOnly) ||
                !test::Run("mount", {"--bind", kWriteOnly, secret}))
                QSKIP("no write-only sysfs attribute to bind over the file");
            bound.reset(new QString(secret));
        }
    }
    if (many) // each copy is made durable: they take long enough to pull the disk midway
        for (int i = 0; i < 600; ++i)
            test::WriteFile(bench.source + QString("/many/%1.bin").arg(i), 64 << 10, char(i));
    if (large) {
        // A second source, walked after the small files, whose copy is under
        // way when the run is disturbed.
        const QString second = bench.sourceDir.path() + "/large";
        WriteSparseFile(second + "/big.img", qint64(1) << 30);
        bench.properties.asSourceDirectory = ">" + bench.source + "|>" + second + "|";
        SaveSettings(bench.properties);
    }

    ProgramResult run;
    if (many) {
        ProgramProcess process(kCli, {"backup"}, bench.folder.path());
        const QString mirror = bench.Mirror(target) + "many/";
        QVERIFY2(
            QTest::qWaitFor([&] { return QDir(mirror).count() > 12 || !process.Running(); }, 60000),
            qPrintable(process.Err()));
        // Pulled out while the run is held still, so that it cannot finish
        // first on a fast machine: the mount goes at once.
        QVERIFY2(process.Running(), qPrintable(process.Out() + process.Err()));
        process.Signal(SIGSTOP);
        QVERIFY(test::Run("umount", {"-l", volume->mountPoint()}));
        process.Signal(SIGCONT);
        QVERIFY(process.Finish());
        run = {process.ExitCode(), process.Out(), process.Err()};
        QVERIFY(volume->RemountElsewhere()); // plugged in again, to count its copies
    } else if (large) {
        ProgramProcess process(kCli, {"backup"}, bench.folder.path());
        const QString temporaries = target + TargetTree::kTemporaryFolder;
        const auto copying = [&] {
            for (const QFileInfo& file :
                 QDir(temporaries).entryInfoList(QDir::Files | QDir::Hidden))
                if (IsCopyTemporaryName(EncodePath(file.fileName())) && file.size() > 3000)
                    return true;
            return false;
        };
        QVERIFY2(QTest::qWaitFor([&] { return copying() || !process.Running(); }, 60000),
                 qPrintable(process.Err()));
        QVERIFY2(process.Running(), qPrintable(process.Out() + process.Err()));
        if (ending == Ending::SecondSignal) {
            // Both come before the run looks (two kinds, so neither is lost).
            process.Signal(SIGSTOP);
            process.Signal(SIGINT);
            process.Signal(SIGTERM);
            process.Signal(SIGCONT);
        } else {
            process.Signal(SIGTERM);
        }
        QVERIFY(process.Finish());
        run = {process.ExitCode(), process.Out(), process.Err()};
    } else if (ending == Ending::OutputFull) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUORVEL_HOME", bench.folder.path());
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile("/dev/full");
        process.start(kCli, {"backup"});
        QVERIFY(process.waitForFinished(180000));
        run = {process.exitCode(), QString(), QString::fromUtf8(process.readAllStandardError())};
    } else {
        run = test::RunProgram(kCli, {"backup"}, bench.folder.path());
    }
    QVERIFY2(run.exitCode == exitCode, run.Describe());
    if (!error.isEmpty())
        QVERIFY2(run.err.contains(error), run.Describe());

    if (ending == Ending::TwoRunsInOneSecond) {
        // The next start is a second later: this summary counts only its own.
        const ProgramResult again = test::RunProgram(kCli, {"backup"}, bench.folder.path());
        QVERIFY2(again.exitCode == 0, again.Describe());
        QVERIFY2(again.out.startsWith("本次成功备份 0 个文件\n"), again.Describe());
    }

    // Whatever the ending, every row has its copy and every copy its row.
    QStringList rows = bench.Rows("SELECT FileName FROM BackupLog");
    rows.sort();
    QCOMPARE(CopiesOnDisk(volume->mountPoint() + "/backup/"), rows);
    if (ending == Ending::UnreadableFile)
        QVERIFY2(run.out.contains("未能备份的文件（1 个）：\n  " + secret), run.Describe());
    if (ending == Ending::FullAfterSomeCopies || ending == Ending::DiskVanished)
        QVERIFY2(run.out.contains(QString("本次成功备份 %1 个文件").arg(rows.size())),
                 run.Describe());
    else
        QVERIFY2(rows.contains("a.txt") && rows.contains("b.txt"), qPrintable(rows.join(' ')));
}

QTEST_GUILESS_MAIN(TestCliEndings)
#include "tst_cliendings.moc"
