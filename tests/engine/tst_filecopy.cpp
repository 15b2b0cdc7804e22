/*
 * Exercises CopyFileWithProgress against real files in a fresh temporary folder per test, with raw
 * POSIX calls used to set up and inspect what Qt would hide: modes, nanosecond times, symbolic
 * links, FIFOs and names that are not valid UTF-8. Each test posts progress to a PercentRecorder,
 * runs Flush so the queued percents arrive, and only then checks them, after the target folder's
 * full listing. Comparing listings before and after shows that no stray or partial file is left
 * behind, whether the copy succeeds or is refused.
 */
#include "engine/FileCopy.h"
#include "engine/WindowMessages.h"
#include "platform/PathCodec.h"
#include "support/TestFolder.h"
#include "support/TestVolumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace quorvel;
using quorvel::test::ReadAll;
using quorvel::test::TestVolume;
using quorvel::test::WriteAll;

namespace {

// 1048576 bytes; sizes are given as a few MiB plus an odd remainder so the last chunk is partial.
constexpr qint64 kMiB = 1024 * 1024;

// Stands in for the main window: keeps every percent posted to it.
class PercentRecorder final : public QObject {
public:
    // Percents in the order they were delivered; tests check their count, order and final value.
    QList<int> percents;

protected:
    // Consumes only progress messages, reading the percent from lParam; every other event goes to
    // QObject so normal object handling still works.
    bool event(QEvent* event) override {
        if (int(event->type()) == MSG_FILE_PROGRESS) {
            percents.append(int(static_cast<WindowMessage*>(event)->lParam()));
            return true;
        }
        return QObject::event(event);
    }
};

// Bytes that differ from chunk to chunk, so a misplaced or repeated chunk shows.
QByteArray VariedBytes(qint64 size) {
    // Filled in full by the loop below, so starting uninitialised is harmless.
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 0x9E3779B9u;
    for (qint64 i = 0; i < size; ++i) {
        // One linear congruential step per byte; only the top byte of the state is kept, so
        // neighbouring bytes do not repeat in a short cycle.
        x = x * 1664525u + 1013904223u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

// Every entry of a folder, hidden ones and undecodable names included, sorted.
QStringList Listing(const QString& folder) {
    QStringList names;
    // Reads the directory by raw bytes so that names QDir might skip or fail to decode still
    // appear in the listing.
    DIR* dir = ::opendir(EncodePath(folder).constData());
    if (!dir)
        return {QStringLiteral("<unreadable>")};
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(DecodePath(name));
    }
    ::closedir(dir);
    // readdir order is unspecified; sorting lets listings be compared directly.
    names.sort();
    return names;
}

bool Exists(const QString& path) {
    struct stat st {};
    // lstat, so a dangling symbolic link counts as present instead of being followed.
    return ::lstat(EncodePath(path).constData(), &st) == 0;
}

struct stat StatOf(const QString& path) {
    struct stat st {};
    ::stat(EncodePath(path).constData(), &st);
    return st;
}

void Flush() {
    // Progress arrives as events, so the recorder sees nothing until the event loop runs; call
    // this before reading percents.
    QCoreApplication::processEvents();
}

} // namespace

class TestFileCopy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void copiesRegularFile_data();
    void copiesRegularFile();
    void zeroByteFile();
    void neverReplacesTarget_data();
    void neverReplacesTarget();
    void stopFlag_data();
    void stopFlag();
    void refusedSources_data();
    void refusedSources();
    void missingTargetFolder();
    void undecodableName();

private:
    // Recreated in init for every row, so each test starts with empty source and target folders;
    // reset in cleanup removes it.
    std::unique_ptr<QTemporaryDir> dir_;
    QString source_; // folder of the source files
    QString target_; // folder the copies go to
};

void TestFileCopy::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    source_ = dir_->filePath(QStringLiteral("source"));
    target_ = dir_->filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(source_));
    QVERIFY(QDir().mkpath(target_));
}

void TestFileCopy::cleanup() {
    dir_.reset();
}

void TestFileCopy::copiesRegularFile_data() {
    QTest::addColumn<QString>("volume");
    QTest::addColumn<bool>("keepsMode");
    // Within one filesystem the kernel copies; to another the data is read
    // and written; FAT over FUSE keeps no modes and renames its own way.
    QTest::newRow("same filesystem") << QString() << true;
    QTest::newRow("to tmpfs") << "tmpfs" << true;
    QTest::newRow("to FAT") << "vfat" << false;
}

void TestFileCopy::copiesRegularFile() {
    QFETCH(QString, volume);
    QFETCH(bool, keepsMode);

    std::unique_ptr<TestVolume> mounted;
    QString targetFolder = target_;
    // An empty volume name keeps the copy on the temporary folder's own filesystem.
    if (!volume.isEmpty()) {
        const auto kind =
            volume == QLatin1String("tmpfs") ? TestVolume::Kind::Tmpfs : TestVolume::Kind::Vfat;
        REQUIRE_VOLUME(kind);
        // The target becomes the root of the mounted volume, which is released when mounted goes
        // out of scope.
        mounted = kind == TestVolume::Kind::Tmpfs ? TestVolume::Tmpfs(32) : TestVolume::Vfat(64);
        QVERIFY(mounted);
        targetFolder = mounted->mountPoint();
    }

    // 9437307 bytes: large enough for several progress steps and ends on a partial chunk.
    const QByteArray content = VariedBytes(9 * kMiB + 123);
    const QString from = source_ + QStringLiteral("/report.bin");
    const QString to = targetFolder + QStringLiteral("/report.bin");
    WriteAll(from, content);
    QCOMPARE(::chmod(EncodePath(from).constData(), 0640), 0);
    // utimensat takes access time first and modification time second; only the second is compared
    // below, down to the nanosecond.
    const struct timespec times[2] = {{1600000000, 111111111}, {1700000000, 123456789}};
    QCOMPARE(::utimensat(AT_FDCWD, EncodePath(from).constData(), times, 0), 0);
    const QStringList before = Listing(targetFolder);

    PercentRecorder window;
    bool stop = false;
    QVERIFY(CopyFileWithProgress(from, to, CopyControl{&window, &stop}));
    Flush();

    QVERIFY(ReadAll(to) == content);
    // Exactly one new entry, so no temporary or partial file may remain beside the copy.
    QCOMPARE(Listing(targetFolder), before + QStringList{QStringLiteral("report.bin")});
    const struct stat st = StatOf(to);
    QVERIFY(S_ISREG(st.st_mode));
    if (keepsMode) {
        // 07777 keeps permission, setuid, setgid and sticky bits and drops the file-type bits.
        QCOMPARE(int(st.st_mode & 07777), 0640);
        QCOMPARE(qint64(st.st_mtim.tv_sec), qint64(1700000000));
        QCOMPARE(qint64(st.st_mtim.tv_nsec), qint64(123456789));
    } else {
        // FAT stores modification times in two-second steps, so only closeness is required.
        QVERIFY(qAbs(qint64(st.st_mtim.tv_sec) - 1700000000) <= 2);
    }
    // The source is left as it was.
    QVERIFY(ReadAll(from) == content);

    // At least three strictly increasing percents, the first above 0 and the last exactly 100, as
    // checked below.
    QVERIFY2(window.percents.size() >= 3, qPrintable(QString::number(window.percents.size())));
    for (qsizetype i = 1; i < window.percents.size(); ++i)
        QVERIFY2(
            window.percents[i] > window.percents[i - 1],
            qPrintable(
                QStringLiteral("%1 after %2").arg(window.percents[i]).arg(window.percents[i - 1])));
    QVERIFY(window.percents.first() > 0);
    QCOMPARE(window.percents.last(), 100);
}

void TestFileCopy::zeroByteFile() {
    const QString from = source_ + QStringLiteral("/empty.txt");
    const QString to = target_ + QStringLiteral("/empty.txt");
    WriteAll(from, QByteArray());
    QVERIFY(QFile::exists(from));

    PercentRecorder window;
    bool stop = false;
    QVERIFY(CopyFileWithProgress(from, to, CopyControl{&window, &stop}));
    Flush();
    QVERIFY(Exists(to));
    QCOMPARE(StatOf(to).st_size, off_t(0));
    QCOMPARE(Listing(target_), QStringList{QStringLiteral("empty.txt")});
    // An empty file still reports completion, once, as 100.
    QCOMPARE(window.percents, QList<int>{100});
}

void TestFileCopy::neverReplacesTarget_data() {
    QTest::addColumn<bool>("danglingLink");
    QTest::newRow("existing file") << false;
    // Writing through a link would put the data somewhere else entirely.
    QTest::newRow("dangling symbolic link") << true;
}

void TestFileCopy::neverReplacesTarget() {
    QFETCH(bool, danglingLink);
    const QString from = source_ + QStringLiteral("/a.txt");
    const QString to = target_ + QStringLiteral("/a.txt");
    const QString elsewhere = dir_->filePath(QStringLiteral("elsewhere.txt"));
    WriteAll(from, "new content");
    if (danglingLink)
        QCOMPARE(::symlink(EncodePath(elsewhere).constData(), EncodePath(to).constData()), 0);
    else
        WriteAll(to, "old content");
    const QStringList before = Listing(target_);

    bool stop = false;
    // No window is given; the copy must fail and leave the existing target untouched.
    QVERIFY(!CopyFileWithProgress(from, to, CopyControl{nullptr, &stop}));
    QCOMPARE(Listing(target_), before);
    if (danglingLink) {
        // The link's target file must not have been created through the link.
        QVERIFY(!Exists(elsewhere));
        struct stat st {};
        QCOMPARE(::lstat(EncodePath(to).constData(), &st), 0);
        QVERIFY(S_ISLNK(st.st_mode));
    } else {
        QCOMPARE(ReadAll(to), QByteArray("old content"));
    }
}

void TestFileCopy::stopFlag_data() {
    QTest::addColumn<bool>("setBeforeStart");
    QTest::newRow("after the first chunk") << false;
    QTest::newRow("before the start") << true;
}

void TestFileCopy::stopFlag() {
    QFETCH(bool, setBeforeStart);
    const QString from = source_ + QStringLiteral("/large.bin");
    const QString to = target_ + QStringLiteral("/large.bin");
    WriteAll(from, VariedBytes(10 * kMiB));
    WriteAll(target_ + QStringLiteral("/kept.txt"), "kept");
    const QStringList before = Listing(target_);

    PercentRecorder window;
    // In the second row stop is already true before the copy begins.
    bool stop = setBeforeStart;
    int pumps = 0;
    // The stop button is pressed while the window handles its events.
    const EventPump pump = [&] {
        ++pumps;
        QCoreApplication::processEvents();
        // Set only after the first pump has let the window handle its events, so at most one
        // chunk's progress goes out.
        stop = true;
    };
    QVERIFY(!CopyFileWithProgress(from, to, CopyControl{&window, &stop}, pump));
    Flush();

    // Even a copy stopped from the start must run the pump at least once.
    QVERIFY(pumps >= 1);
    QVERIFY(!Exists(to));
    // kept.txt survives and the partial large.bin is gone.
    QCOMPARE(Listing(target_), before);
    if (setBeforeStart) {
        QVERIFY(window.percents.isEmpty());
    } else {
        // Exactly one percent, from the chunk before the stop, and below 100.
        QCOMPARE(window.percents.size(), 1);
        QVERIFY(window.percents.first() < 100);
    }
}

void TestFileCopy::refusedSources_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("symbolic link to a file") << "link";
    QTest::newRow("directory") << "directory";
    // Nothing is created for this row, so the source path does not exist.
    QTest::newRow("missing") << "missing";
}

void TestFileCopy::refusedSources() {
    QFETCH(QString, kind);
    const QString from = source_ + QStringLiteral("/item");
    const QString to = target_ + QStringLiteral("/item");
    const QByteArray fromBytes = EncodePath(from);
    if (kind == QLatin1String("fifo")) {
        // Opening a FIFO for reading would wait for a writer that never comes:
        // if the copy opened it without care, this test hangs here.
        QCOMPARE(::mkfifo(fromBytes.constData(), 0644), 0);
    } else if (kind == QLatin1String("link")) {
        const QString real = source_ + QStringLiteral("/real.txt");
        WriteAll(real, "through the link");
        QCOMPARE(::symlink(EncodePath(real).constData(), fromBytes.constData()), 0);
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(from + QStringLiteral("/inside")));
    }

    PercentRecorder window;
    bool stop = false;
    QVERIFY(!CopyFileWithProgress(from, to, CopyControl{&window, &stop}));
    Flush();
    // Every refused kind must fail without creating anything and without posting any progress.
    QCOMPARE(Listing(target_), QStringList{});
    QVERIFY(window.percents.isEmpty());
}

void TestFileCopy::missingTargetFolder() {
    const QString from = source_ + QStringLiteral("/a.txt");
    const QString folder = target_ + QStringLiteral("/not/there");
    WriteAll(from, "content");

    PercentRecorder window;
    bool stop = false;
    QVERIFY(!CopyFileWithProgress(from, folder + QStringLiteral("/a.txt"),
                                  CopyControl{&window, &stop}));
    Flush();
    // The copy must not create missing parent folders.
    QVERIFY(!Exists(target_ + QStringLiteral("/not")));
    QCOMPARE(Listing(target_), QStringList{});
    QVERIFY(window.percents.isEmpty());
}

void TestFileCopy::undecodableName() {
    // GBK bytes of "你好", not valid UTF-8.
    const QByteArray name("\xC4\xE3\xBA\xC3.txt");
    // The QString the copy receives; it has to map back to exactly the original bytes.
    const QString decoded = DecodePath(name);
    const QByteArray sourceBytes = QFile::encodeName(source_) + '/' + name;
    const QByteArray targetBytes = QFile::encodeName(target_) + '/' + name;
    // QDir might not find these names again to remove them: done by their bytes.
    const auto removeBoth = qScopeGuard([&] {
        ::unlink(sourceBytes.constData());
        ::unlink(targetBytes.constData());
    });
    {
        // O_EXCL fails if the name already exists, so the file here is new.
        const int fd = ::open(sourceBytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "gbk", 3), ssize_t(3));
        ::close(fd);
    }

    bool stop = false;
    QVERIFY(CopyFileWithProgress(source_ + QLatin1Char('/') + decoded,
                                 target_ + QLatin1Char('/') + decoded,
                                 CopyControl{nullptr, &stop}));
    struct stat st {};
    // Checked by the raw bytes: the copy must have written under the same byte name, not a
    // re-encoded one.
    QCOMPARE(::stat(targetBytes.constData(), &st), 0);
    QCOMPARE(st.st_size, off_t(3));
    // Exactly one entry in the target folder, and it decodes to the same name.
    QCOMPARE(Listing(target_), QStringList{decoded});
}

QTEST_GUILESS_MAIN(TestFileCopy)
#include "tst_filecopy.moc"
