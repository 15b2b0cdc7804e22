// What a backup records is on the disk: odd names and places, disks that
// ignore letter case, files written to while copied, links planted on
// either side, leftovers of interrupted copies, a flush of the disk that
// fails, disks too small for a file, and spanning onto further disks.
#include "BackupBench.h"
#include "CatalogueFixture.h"
#include "TestVolumes.h"
#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueStore.h"
#include "engine/BackupRun.h"
#include "engine/TextForms.h"
#include "platform/PathCodec.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;
using test::BackupBench;
using test::TestVolume;

namespace {

// Regular files below a folder with their contents, walked one open folder
// at a time so paths of any length and names of any bytes are read.
void Collect(int dirFd, const QByteArray& prefix, QMap<QByteArray, QByteArray>& files) {
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(::dirfd(dir), name.constData(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                Collect(sub, prefix + name + '/', files);
        } else if (S_ISREG(st.st_mode)) {
            const int fd = ::openat(::dirfd(dir), name.constData(), O_RDONLY | O_CLOEXEC);
            QByteArray content;
            char buffer[65536];
            ssize_t n;
            while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
                content.append(buffer, int(n));
            if (fd >= 0)
                ::close(fd);
            files.insert(prefix + name, content);
        }
    }
    ::closedir(dir);
}

QMap<QByteArray, QByteArray> Tree(const QString& root) {
    QMap<QByteArray, QByteArray> files;
    const int fd = ::open(EncodePath(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        Collect(fd, QByteArray(), files);
    return files;
}

// Makes the folders of a relative path below root one at a time and writes
// the file there; answers false when a step fails.
bool WriteBelow(const QString& root, const QByteArray& relative, const QByteArray& content) {
    int fd = ::open(EncodePath(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QList<QByteArray> parts = relative.split('/');
    for (qsizetype i = 0; fd >= 0 && i + 1 < parts.size(); ++i) {
        ::mkdirat(fd, parts[i].constData(), 0755);
        const int next = ::openat(fd, parts[i].constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return false;
    const int file =
        ::openat(fd, parts.last().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(fd);
    if (file < 0)
        return false;
    const bool ok = ::write(file, content.constData(), size_t(content.size())) == content.size();
    ::close(file);
    return ok;
}

QByteArray Repeat(char c, int n) {
    return QByteArray(n, c);
}

// The flushes of the target's filesystem, counted from when a test arms the
// count: the one numbered failingSync fails with EIO (0: none fails). The
// engine's own syncfs calls land here, linked into this program.
std::atomic<int> failingSync{0};
std::atomic<int> syncsSeen{0};

} // namespace

extern "C" int syncfs(int fd) {
    using Real = int (*)(int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "syncfs"));
    if (++syncsSeen == failingSync) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

class TestBackupTrust : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oddNamesAndPlaces_data();
    void oddNamesAndPlaces();
    void caseOnlySiblings_data();
    void caseOnlySiblings();
    void copiesKeepTheFilesTimes_data();
    void copiesKeepTheFilesTimes();
    void fileWrittenDuringItsCopy_data();
    void fileWrittenDuringItsCopy();
    void changedCopyIsReplacedInOneStep();
    void failedFlushRecordsNothing_data();
    void failedFlushRecordsNothing();
    void linksPlantedOnEitherSide();
    void onlyOwnTemporariesGo_data();
    void onlyOwnTemporariesGo();
    void fileLargerThanTheWholeDisk();
    void fileLargerThanTheFileSystemHolds_data();
    void fileLargerThanTheFileSystemHolds();
    void namesTheDiskRefuses_data();
    void namesTheDiskRefuses();
    void filesDeletedAfterTheScan();
    void changesAfterTheListingWaitForTheNextRun_data();
    void changesAfterTheListingWaitForTheNextRun();
    void timesTheDiskRounds_data();
    void timesTheDiskRounds();
    void emptyFat16DiskIsUsable();
    void errorThatEndsTheTaskIsShown();
    void spanningOverSmallDisks_data();
    void spanningOverSmallDisks();
};

void TestBackupTrust::oddNamesAndPlaces_data() {
    QTest::addColumn<QList<QByteArray>>("files"); // relative to the source, as bytes
    QTest::addColumn<QByteArray>("targetName");   // the target folder's own name
    const QByteArray gbk = "\xb1\xb8\xb7\xdd";    // "备份" in GBK: not UTF-8
    QTest::newRow("folder not UTF-8")
        << QList<QByteArray>{gbk + "/a.txt", gbk + "/" + gbk + ".txt"} << QByteArray("backup");
    QTest::newRow("target folder not UTF-8")
        << QList<QByteArray>{"a.txt"} << QByteArray("\xff\xfe-backup");
    QTest::newRow("names of 250 and 255 bytes")
        << QList<QByteArray>{Repeat('n', 250), Repeat('m', 255), "sub/" + Repeat('k', 255)}
        << QByteArray("backup");
    QByteArray deep;
    for (int i = 0; i < 22; ++i)
        deep += Repeat(char('a' + i), 200) + '/';
    QTest::newRow("path longer than 4096 bytes")
        << QList<QByteArray>{deep + "end.txt"} << QByteArray("backup");
    QTest::newRow("line feed in a name")
        << QList<QByteArray>{"two\nlines.txt", "cr\rname.txt"} << QByteArray("backup");
}

void TestBackupTrust::oddNamesAndPlaces() {
    QFETCH(QList<QByteArray>, files);
    QFETCH(QByteArray, targetName);
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 64);
    auto& [volume, bench] = setup;
    int seed = 0;
    for (const QByteArray& file : files)
        QVERIFY(WriteBelow(bench.source, file, "content " + QByteArray::number(++seed)));
    const QString target = volume->mountPoint() + '/' + DecodePath(targetName) + '/';
    QVERIFY(::mkdir(EncodePath(target).constData(), 0755) == 0);
    bench.Target(target);

    bench.Run();
    QCOMPARE(Tree(bench.Mirror(target)), Tree(bench.source));
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"),
             QStringList{QString::number(files.size())});
    // The recorded paths are the names' own bytes.
    QStringList recorded = bench.Rows(
        "SELECT TaskLog.SourDir+BackupLog.RelativePath+BackupLog.FileName FROM BackupLog "
        "INNER JOIN TaskLog ON BackupLog.TaskNumber = TaskLog.TaskNumber");
    QStringList expected;
    for (const QByteArray& file : files)
        expected.append(bench.source + '/' + DecodePath(file));
    recorded.sort();
    expected.sort();
    QCOMPARE(recorded, expected);
    QVERIFY(::access((EncodePath(target) + "Quorvel.BackupInfo").constData(), F_OK) == 0);
    // A name cannot forge a line of the work log or the progress list.
    for (const QString& line : bench.WorkLog().split("\r\n"))
        QVERIFY2(!line.startsWith("lines.txt") && !line.startsWith("name.txt"), qPrintable(line));
    for (const QString& line : bench.view.lines.filter(QRegularExpression("^备份 ")))
        QVERIFY2(!line.contains('\n') && !line.contains('\r'), qPrintable(line));

    bench.Run(2);
    QVERIFY(bench.WorkLog().contains("本次成功备份 0 个文件"));
}

void TestBackupTrust::caseOnlySiblings_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("FAT") << int(TestVolume::Kind::Vfat);
    QTest::newRow("exFAT") << int(TestVolume::Kind::Exfat);
}

// Two names that differ only in letter case share one place on such a disk:
// the second may neither remove nor replace the first one's copy.
void TestBackupTrust::caseOnlySiblings() {
    QFETCH(int, kind);
    BENCH_ON_VOLUME(setup, TestVolume::Kind(kind), 32);
    auto& [volume, bench] = setup;
    test::WriteFile(bench.source + "/Case.txt", 100, 'A');
    test::WriteFile(bench.source + "/case.txt", 200, 'b');
    test::WriteFile(bench.source + "/Sub/x.txt", 300, 'C');
    test::WriteFile(bench.source + "/sub/x.txt", 400, 'd');
    test::WriteFile(bench.source + "/plain.txt", 10, 'p');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);

    for (int run = 0; run < 2; ++run) {
        bench.Run(run * 2);
        const QStringList recorded =
            bench.Rows("SELECT RelativePath+FileName FROM BackupLog ORDER BY 1");
        // One of each pair, and the plain file: each recorded copy is its own.
        QCOMPARE(recorded.size(), 3);
        QVERIFY(recorded.contains("/plain.txt"));
        for (const QString& file : recorded) {
            QString onDisk;
            for (const QString& candidate : test::FilesBelow(bench.Mirror(target)))
                if (candidate.compare(file.mid(1), Qt::CaseInsensitive) == 0)
                    onDisk = candidate;
            QVERIFY2(!onDisk.isEmpty(), qPrintable(file));
            QCOMPARE(test::ReadAll(bench.Mirror(target) + onDisk),
                     test::ReadAll(bench.source + file));
        }
        // The other one of each pair failed, with the reason given.
        const QString log = bench.WorkLog();
        for (const QString& pair : {QStringLiteral("ase.txt"), QStringLiteral("ub/x.txt")}) {
            const QString upper = bench.source + '/' + (pair == "ase.txt" ? "C" : "S") + pair;
            const QString lower = bench.source + '/' + (pair == "ase.txt" ? "c" : "s") + pair;
            const bool upperFailed = log.contains("备份 失败 " + upper);
            const bool lowerFailed = log.contains("备份 失败 " + lower);
            QVERIFY2(upperFailed != lowerFailed, qPrintable(pair));
        }
        QCOMPARE(log.count("原因：目标磁盘不区分字母大小写"), 2 * (run + 1));
    }
}

void TestBackupTrust::copiesKeepTheFilesTimes_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("step"); // of the times the disk keeps, in nanoseconds
    QTest::newRow("ext4") << int(TestVolume::Kind::Ext4) << qint64(1);
    QTest::newRow("FAT") << int(TestVolume::Kind::Vfat) << qint64(2000000000);
    QTest::newRow("exFAT") << int(TestVolume::Kind::Exfat) << qint64(1000000000);
}

// Each copy in the mirror carries its file's last-write time (as finely as
// the disk keeps it), however it got its name there: FUSE filesystems stamp
// a renamed file with the time of the rename.
void TestBackupTrust::copiesKeepTheFilesTimes() {
    QFETCH(int, kind);
    QFETCH(qint64, step);
    BENCH_ON_VOLUME(setup, TestVolume::Kind(kind), 32);
    auto& [volume, bench] = setup;
    const struct timespec when = {1620284890, 120000000}; // 2021-05-06, an even second
    for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("sub/b.txt")}) {
        test::WriteFile(bench.source + '/' + name, 10, 'a');
        const struct timespec times[2] = {when, when};
        QCOMPARE(::utimensat(AT_FDCWD, EncodePath(bench.source + '/' + name).constData(), times, 0),
                 0);
    }
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    bench.Run();
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"2"});
    const qint64 expected = (qint64(when.tv_sec) * 1000000000 + when.tv_nsec) / step * step;
    for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("sub/b.txt")}) {
        struct stat st {};
        QCOMPARE(::stat(EncodePath(bench.Mirror(target) + name).constData(), &st), 0);
        QCOMPARE(qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, expected);
    }
}

void TestBackupTrust::fileWrittenDuringItsCopy_data() {
    QTest::addColumn<bool>("keepSizeAndTime");
    QTest::newRow("grows") << false;
    QTest::newRow("same size, time put back") << true;
}

// A writer at work during the copy: the copy is not recorded (its bytes
// belong to no one time), and the next run copies the file as it is then.
void TestBackupTrust::fileWrittenDuringItsCopy() {
    QFETCH(bool, keepSizeAndTime);
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 96);
    auto& [volume, bench] = setup;
    const QString big = bench.source + "/big.bin";
    test::WriteFile(big, 12 << 20, 'x');
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    test::SetMtime(big, old);
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    bench.properties.strategy.isWaitNext = 1;
    bool written = false;
    bench.onPump = [&] {
        if (!written && bench.view.fileName == big) {
            written = true;
            if (keepSizeAndTime) {
                test::WriteFile(big, 12 << 20, 'y');
                test::SetMtime(big, old);
            } else {
                test::WriteFile(big, (12 << 20) + 5, 'y');
            }
        }
    };
    bench.Run();
    QVERIFY(written);
    QVERIFY(bench.WorkLog().contains("备份 失败 " + big));
    QVERIFY(bench.WorkLog().contains("复制过程中被修改"));
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"0"});
    QCOMPARE(test::FilesBelow(target + "BackupDisk"), QStringList{});

    bench.onPump = {};
    bench.Run(2);
    QCOMPARE(test::ReadAll(bench.Mirror(target) + "big.bin"), test::ReadAll(big));
    struct stat st {};
    QVERIFY(::stat(EncodePath(big).constData(), &st) == 0);
    QCOMPARE(bench.Rows("SELECT FileTime FROM BackupLog"),
             QStringList{
                 QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).toString("yyyy-MM-dd HH:mm:ss")});
    QCOMPARE(bench.Rows("SELECT FileSize FROM BackupLog"), QStringList{Size64Text(st.st_size)});
}

// While the new copy of a changed file is written, the old one stays in place.
void TestBackupTrust::changedCopyIsReplacedInOneStep() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 96);
    auto& [volume, bench] = setup;
    const QString big = bench.source + "/big.bin";
    test::WriteFile(big, 12 << 20, 'o');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    const QDateTime first = bench.Run();
    const QByteArray old = test::ReadAll(bench.Mirror(target) + "big.bin");
    test::WriteFile(big, 12 << 20, 'n');
    test::SetMtime(big, QDateTime::currentDateTime().addSecs(-60));
    int seenOld = 0;
    bench.onPump = [&] {
        if (bench.view.fileName == big && test::ReadAll(bench.Mirror(target) + "big.bin") == old)
            ++seenOld;
    };
    bench.Run(2);
    QVERIFY(seenOld > 1); // the old copy stayed whole through the copy
    QCOMPARE(test::ReadAll(bench.Mirror(target) + "big.bin"), test::ReadAll(big));
    // The old copy moved whole into the versions folder, its row with it.
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"2"});
    QCOMPARE(
        test::ReadAll(target + StoredPathOf(big, false, first.toString("yyyy-MM-dd HH:mm:ss"))),
        old);
}

void TestBackupTrust::failedFlushRecordsNothing_data() {
    QTest::addColumn<int>("failing");
    // The replacing copies go to the disk before the older copies' rows are
    // held, and again once they have taken the mirror's names.
    QTest::newRow("before the rows are held") << 1;
    QTest::newRow("after the copies moved") << 2;
}

// A flush of the disk that fails: the group's rows are made ready meanwhile
// but never committed, the older copy goes back with its row, and the next
// run records everything.
void TestBackupTrust::failedFlushRecordsNothing() {
    QFETCH(int, failing);
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    const QString changed = bench.source + "/sub/changed.txt";
    const QString added = bench.source + "/sub/added.txt";
    test::WriteFile(changed, 3000, 'a');
    test::WriteFile(bench.source + "/same.txt", 2000, 's');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    bench.Run();
    const QByteArray old = test::ReadAll(bench.Mirror(target) + "sub/changed.txt");
    const QStringList rowsBefore = bench.Rows("SELECT ID FROM BackupLog ORDER BY ID");
    test::WriteFile(changed, 3100, 'b');
    test::SetMtime(changed, QDateTime::currentDateTime().addSecs(-60));
    test::WriteFile(added, 500, 'c');
    syncsSeen = 0;
    failingSync = failing;
    const auto disarm = qScopeGuard([] { failingSync = 0; });
    bench.Run(2);
    failingSync = 0;
    QVERIFY2(syncsSeen >= failing, qPrintable(QString::number(syncsSeen)));
    QVERIFY(bench.WorkLog().contains("备份磁盘未能确认写入"));
    QCOMPARE(bench.Rows("SELECT ID FROM BackupLog ORDER BY ID"), rowsBefore);
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM HeldCopy"), QStringList{"0"});
    QCOMPARE(test::ReadAll(bench.Mirror(target) + "sub/changed.txt"), old);
    bench.Run(4);
    QCOMPARE(test::ReadAll(bench.Mirror(target) + "sub/changed.txt"), test::ReadAll(changed));
    QCOMPARE(test::ReadAll(bench.Mirror(target) + "sub/added.txt"), test::ReadAll(added));
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"),
             QStringList{QString::number(rowsBefore.size() + 2)});
}

// A folder swapped for a link during the walk, and links planted on a backup
// disk: nothing is read from or written to anywhere else.
void TestBackupTrust::linksPlantedOnEitherSide() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + "/outside";
    test::WriteFile(outside + "/a.txt", 7, 'O');
    test::WriteFile(outside + "/b.txt", 7, 'O');
    test::WriteFile(outside + "/victim.txt", 6, 'V');
    const QByteArray outsideBefore = test::ReadAll(outside + "/victim.txt");
    test::WriteFile(bench.source + "/d/a.txt", 50, 'a');
    test::WriteFile(bench.source + "/d/b.txt", 60, 'b');
    const QByteArray b = test::ReadAll(bench.source + "/d/b.txt");
    test::WriteFile(bench.source + "/sub/x.txt", 70, 'x');
    test::WriteFile(bench.source + "/y.txt", 80, 'y');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    // The backup disk was prepared by someone else: its folder sub and its
    // file y.txt are links to places outside it.
    const QString mirror = bench.Mirror(target);
    QVERIFY(QDir().mkpath(mirror));
    QVERIFY(QFile::link(outside, mirror + "sub"));
    QVERIFY(QFile::link(outside + "/victim.txt", mirror + "y.txt"));
    // During the walk the source folder d is swapped for a link outside.
    bool swapped = false;
    bench.onPump = [&] {
        if (!swapped && bench.view.fileName.startsWith(bench.source + "/d/")) {
            swapped = true;
            QVERIFY(QDir().rename(bench.source + "/d", bench.source + "/d.away"));
            QVERIFY(QFile::link(outside, bench.source + "/d"));
        }
    };
    bench.Run();
    QVERIFY(swapped);
    // Whatever of d was copied came from d itself.
    for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt")})
        if (QFileInfo::exists(mirror + "d/" + name))
            QVERIFY(test::ReadAll(mirror + "d/" + name) != test::ReadAll(outside + '/' + name));
    QVERIFY(test::ReadAll(mirror + "d/b.txt") == b || !QFileInfo::exists(mirror + "d/b.txt"));
    // Nothing was written outside the disk, nothing there replaced.
    QCOMPARE(QDir(outside).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{"a.txt", "b.txt", "victim.txt"}));
    QCOMPARE(test::ReadAll(outside + "/victim.txt"), outsideBefore);
    QVERIFY(bench.WorkLog().contains("备份 失败 " + bench.source + "/sub/x.txt"));
    // The planted file link was replaced by the copy itself.
    QVERIFY(!QFileInfo(mirror + "y.txt").isSymLink());
    QCOMPARE(test::ReadAll(mirror + "y.txt"), test::ReadAll(bench.source + "/y.txt"));
}

void TestBackupTrust::onlyOwnTemporariesGo_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("ext4") << int(TestVolume::Kind::Ext4);
    QTest::newRow("FAT") << int(TestVolume::Kind::Vfat);
    QTest::newRow("exFAT") << int(TestVolume::Kind::Exfat);
}

// What an interrupted copy left in the folder of the temporaries goes with
// the next run; a user's file that merely has a temporary's name stays, on
// the disk as in the catalogue, also once its original is deleted.
void TestBackupTrust::onlyOwnTemporariesGo() {
    QFETCH(int, kind);
    BENCH_ON_VOLUME(setup, TestVolume::Kind(kind), 32);
    auto& [volume, bench] = setup;
    test::WriteFile(bench.source + "/f/.qvsettings", 10, 's');
    test::WriteFile(bench.source + "/f/.qvzzzz9999", 10, 'z');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    bench.Run();
    const QString folder = bench.Mirror(target) + "f/";
    QCOMPARE(test::FilesBelow(folder), (QStringList{".qvsettings", ".qvzzzz9999"}));
    // Nothing is left of the temporaries once the run is over.
    QVERIFY(!QFileInfo::exists(target + "Quorvel.Copying"));

    const QByteArray settings = test::ReadAll(bench.source + "/f/.qvsettings");
    QVERIFY(QFile::remove(bench.source + "/f/.qvsettings"));
    test::WriteFile(bench.source + "/f/new.txt", 10, 'n');
    test::WriteFile(target + "Quorvel.Copying/.qvabcd1234", 3 << 20, 'j');
    bench.Run(2);
    QCOMPARE(test::FilesBelow(folder), (QStringList{".qvsettings", ".qvzzzz9999", "new.txt"}));
    QCOMPARE(test::ReadAll(folder + ".qvsettings"), settings);
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"3"});
    QVERIFY(!QFileInfo::exists(target + "Quorvel.Copying"));
}

// A file no disk of this size can hold fails alone; the walk goes on and no
// new disk is asked for.
void TestBackupTrust::fileLargerThanTheWholeDisk() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 16);
    auto& [volume, bench] = setup;
    test::WriteFile(bench.source + "/a.txt", 10, 'a');
    test::WriteFile(bench.source + "/huge.bin", 20 << 20, 'h');
    test::WriteFile(bench.source + "/z.txt", 10, 'z');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    bench.properties.strategy.isWaitNext = 1;
    bench.Run();
    QCOMPARE(bench.prompts.newTargetQuestions(), QList<bool>{});
    QCOMPARE(test::FilesBelow(bench.Mirror(target)), (QStringList{"a.txt", "z.txt"}));
    QVERIFY(bench.WorkLog().contains("备份 失败 " + bench.source + "/huge.bin"));
    QVERIFY(bench.WorkLog().contains("比整个备份磁盘还大"));
}

void TestBackupTrust::fileLargerThanTheFileSystemHolds_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("reason");
    // clang-format off
    QTest::newRow("FAT, 4 GiB") << int(TestVolume::Kind::Vfat) << (qint64(4) << 30) << "能保存的最大文件";
    QTest::newRow("FAT, 4 GiB less a byte") << int(TestVolume::Kind::Vfat) << (qint64(4) << 30) - 1 << "比整个备份磁盘还大";
    QTest::newRow("exFAT, 4 GiB") << int(TestVolume::Kind::Exfat) << (qint64(4) << 30) << "比整个备份磁盘还大";
    // clang-format on
}

// A file the target's filesystem cannot hold is refused at once, before a
// byte is written, with the reason; the walk goes on.
void TestBackupTrust::fileLargerThanTheFileSystemHolds() {
    QFETCH(int, kind);
    QFETCH(qint64, size);
    QFETCH(QString, reason);
    BENCH_ON_VOLUME(setup, TestVolume::Kind(kind), 16);
    auto& [volume, bench] = setup;
    test::WriteFile(bench.source + "/a.txt", 10, 'a');
    QFile huge(bench.source + "/huge.bin");
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(size)); // sparse
    huge.close();
    test::WriteFile(bench.source + "/z.txt", 10, 'z');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    bench.properties.strategy.isWaitNext = 1;
    QElapsedTimer took;
    took.start();
    bench.Run();
    QVERIFY(took.elapsed() < 20000);
    QCOMPARE(bench.prompts.newTargetQuestions(), QList<bool>{});
    QCOMPARE(test::FilesBelow(bench.Mirror(target)), (QStringList{"a.txt", "z.txt"}));
    const QString log = bench.WorkLog();
    QVERIFY(log.contains("备份 失败 " + bench.source + "/huge.bin"));
    QVERIFY2(log.contains("原因：文件") && log.contains(reason), qPrintable(log));
}

void TestBackupTrust::namesTheDiskRefuses_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("FAT") << int(TestVolume::Kind::Vfat);
    QTest::newRow("exFAT") << int(TestVolume::Kind::Exfat);
}

// Names FAT and exFAT cannot hold fail with that reason, file or folder, and
// are not tried again; the rest of the walk goes on.
void TestBackupTrust::namesTheDiskRefuses() {
    QFETCH(int, kind);
    BENCH_ON_VOLUME(setup, TestVolume::Kind(kind), 32);
    auto& [volume, bench] = setup;
    test::WriteFile(bench.source + "/a:b.txt", 10, 'a');
    test::WriteFile(bench.source + "/q?d/x.txt", 10, 'x');
    test::WriteFile(bench.source + "/ok.txt", 10, 'o');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    bench.Run();
    const QString log = bench.WorkLog();
    for (const QString& file : {QStringLiteral("/a:b.txt"), QStringLiteral("/q?d/x.txt")})
        QVERIFY2(log.contains("备份 失败 " + bench.source + file), qPrintable(log));
    QCOMPARE(log.count("原因：目标磁盘不接受这个文件名"), 2);
    QVERIFY(!log.contains("第1次重试"));
    QCOMPARE(bench.Rows("SELECT FileName FROM BackupLog"), QStringList{"ok.txt"});
    QCOMPARE(test::FilesBelow(bench.Mirror(target)), QStringList{"ok.txt"});
}

// Files and folders that went between the scan and their turn are named as
// deleted, not as unreadable.
void TestBackupTrust::filesDeletedAfterTheScan() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    for (const char* file : {"/1.txt", "/2.txt", "/3.txt", "/d1/x.txt", "/d2/y.txt"})
        test::WriteFile(bench.source + file, 10, 'f');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    bench.properties.strategy.isWaitNext = 1;
    QString first;
    bench.onPump = [&] {
        if (first.isEmpty() && !bench.view.fileName.isEmpty()) {
            first = bench.view.fileName;
            // Everything else goes now.
            for (const QString& name :
                 QDir(bench.source).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
                if (!first.startsWith(bench.source + '/' + name)) {
                    QDir(bench.source + '/' + name).removeRecursively();
                    QFile::remove(bench.source + '/' + name);
                }
        }
    };
    bool stop = false;
    const BackupOutcome outcome =
        RunBackupTask(bench.environment, CopyControl{nullptr, &stop},
                      QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch()));
    QVERIFY(!first.isEmpty());
    QCOMPARE(outcome.failedFiles.size(), 4);
    for (const FailedFile& file : outcome.failedFiles)
        QVERIFY2(file.reason == "扫描后已被删除", qPrintable(file.path + ": " + file.reason));
    QVERIFY2(!bench.WorkLog().contains("文件或文件夹不存在"), qPrintable(bench.WorkLog()));
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"1"});
}

void TestBackupTrust::changesAfterTheListingWaitForTheNextRun_data() {
    QTest::addColumn<int>("rule");
    QTest::addColumn<bool>("listedAhead");
    QTest::newRow("listed ahead") << int(ListingAheadRule::Always) << true;
    QTest::newRow("listed by the walk") << int(ListingAheadRule::Never) << false;
}

// The sources' folders may be listed and looked up while the catalogue
// loads, before the walk: the same files are counted and copied, a file gone
// since its listing is named as deleted, and one changed since waits for the
// next run. No row ever says more than its copy holds.
void TestBackupTrust::changesAfterTheListingWaitForTheNextRun() {
    QFETCH(int, rule);
    QFETCH(bool, listedAhead);
    BackupRun::SetListingAheadRule(ListingAheadRule(rule));
    const auto reset =
        qScopeGuard([] { BackupRun::SetListingAheadRule(ListingAheadRule::WhileLoading); });
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    test::WriteFile(bench.source + "/a.txt", 100, 'a');
    test::WriteFile(bench.source + "/sub/b.txt", 200, 'b');
    test::WriteFile(bench.source + "/sub/deep/c.bin", 0, 'c');
    QVERIFY(QFile::link(bench.source + "/a.txt", bench.source + "/sub/link"));
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    const QString mirror = bench.Mirror(target);
    bool stop = false;
    const auto run = [&](int secondsLater) {
        return RunBackupTask(
            bench.environment, CopyControl{nullptr, &stop},
            QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + secondsLater));
    };
    const auto newestSize = [&](const QString& name) {
        return bench
            .Rows("SELECT FileSize FROM BackupLog WHERE FileName='" + name + "' ORDER BY ID DESC")
            .value(0);
    };

    const BackupOutcome first = run(0);
    QCOMPARE(bench.view.maximum, 3);
    QCOMPARE(first.specialSkipped, 1);
    QCOMPARE(test::FilesBelow(mirror), (QStringList{"a.txt", "sub/b.txt", "sub/deep/c.bin"}));

    // Once the sources are being counted: a new file goes, another changes.
    test::WriteFile(bench.source + "/new.txt", 50, 'n');
    bool changed = false;
    bench.onPump = [&] {
        if (changed || bench.view.statusTexts.value(bench.view.statusTexts.size() - 1) !=
                           QStringLiteral("系统正在扫描源文件夹！"))
            return;
        changed = true;
        QVERIFY(QFile::remove(bench.source + "/new.txt"));
        test::WriteFile(bench.source + "/sub/b.txt", 300, 'B');
    };
    const BackupOutcome second = run(60);
    QVERIFY(changed);
    bench.onPump = nullptr;
    if (listedAhead) {
        QCOMPARE(bench.view.maximum, 4); // counted while listed
        QCOMPARE(second.failedFiles.size(), 1);
        QCOMPARE(second.failedFiles[0].path, bench.source + "/new.txt");
        QCOMPARE(second.failedFiles[0].reason, QString("扫描后已被删除"));
    } else {
        QCOMPARE(second.failedFiles.size(), 0);
    }
    QCOMPARE(QFileInfo(mirror + "sub/b.txt").size(), listedAhead ? 200 : 300);
    QCOMPARE(newestSize("b.txt"), Size64Text(listedAhead ? 200 : 300));

    const BackupOutcome third = run(120);
    QCOMPARE(third.failedFiles.size(), 0);
    QCOMPARE(test::ReadAll(mirror + "sub/b.txt"), test::ReadAll(bench.source + "/sub/b.txt"));
    QCOMPARE(newestSize("b.txt"), Size64Text(300));
    QCOMPARE(test::FilesBelow(mirror), (QStringList{"a.txt", "sub/b.txt", "sub/deep/c.bin"}));
}

void TestBackupTrust::timesTheDiskRounds_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("rounded"); // of the files below
    QTest::newRow("FAT") << int(TestVolume::Kind::Vfat) << 2;
    QTest::newRow("exFAT") << int(TestVolume::Kind::Exfat) << 1;
}

// An odd second (FAT) and a year before 1980 (both): the row holds the
// file's own time, the run says once that the disk rounds times, and the
// next run finds nothing changed.
void TestBackupTrust::timesTheDiskRounds() {
    QFETCH(int, kind);
    QFETCH(int, rounded);
    BENCH_ON_VOLUME(setup, TestVolume::Kind(kind), 32);
    auto& [volume, bench] = setup;
    const QDateTime odd(QDate(2021, 5, 6), QTime(7, 8, 9));
    const QDateTime old(QDate(1975, 1, 2), QTime(3, 4, 6));
    const QDateTime even(QDate(2021, 5, 6), QTime(7, 8, 10));
    test::WriteFile(bench.source + "/odd.txt", 10, 'o');
    test::WriteFile(bench.source + "/old.txt", 10, 'l');
    test::WriteFile(bench.source + "/even.txt", 10, 'e');
    test::SetMtime(bench.source + "/odd.txt", odd);
    test::SetMtime(bench.source + "/old.txt", old);
    test::SetMtime(bench.source + "/even.txt", even);
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    bench.Run();
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    QCOMPARE(bench.Rows("SELECT FileTime FROM BackupLog ORDER BY FileName"),
             (QStringList{even.toString(format), odd.toString(format), old.toString(format)}));
    QString log = bench.WorkLog();
    QCOMPARE(log.count("不能保存部分文件的准确修改时间"), 1);
    QVERIFY2(log.contains(QString("备份磁盘不能保存 %1 个文件的准确修改时间").arg(rounded)),
             qPrintable(log));

    bench.Run(2);
    log = bench.WorkLog();
    QVERIFY(log.contains("本次成功备份 0 个文件"));
    QCOMPARE(log.count("不能保存部分文件的准确修改时间"), 1);
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"3"});
}

// An empty FAT16 disk reports all its space free; it is usable all the same.
void TestBackupTrust::emptyFat16DiskIsUsable() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Vfat, 16);
    auto& [volume, bench] = setup;
    test::WriteFile(bench.source + "/a.txt", 10, 'a');
    bench.Target(volume->mountPoint() + "/");
    bench.Run();
    QCOMPARE(bench.prompts.newTargetQuestions(), QList<bool>{});
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"1"});
}

// A catalogue error that ends the task is shown as a failed run, every time.
void TestBackupTrust::errorThatEndsTheTaskIsShown() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 16);
    auto& [volume, bench] = setup;
    test::WriteFile(bench.source + "/a.txt", 10, 'a');
    bench.Target(volume->mountPoint() + "/backup/");
    test::Column(CatalogueConnectionString(), "DROP TABLE TaskLog");
    for (int run = 0; run < 2; ++run) {
        bench.notifier.shown.clear();
        bench.Run(run * 2);
        QCOMPARE(bench.view.statusTexts.last(), QString("本次备份失败！"));
        QVERIFY(!bench.notifier.shown.isEmpty());
        const QStringList popup = bench.notifier.shown.last();
        QCOMPARE(popup[0], QString("错误提示:"));
        QVERIFY2(popup[2].startsWith("备份出错："), qPrintable(popup[2]));
    }
}

void TestBackupTrust::spanningOverSmallDisks_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("ext4") << int(TestVolume::Kind::Ext4);
    QTest::newRow("FAT") << int(TestVolume::Kind::Vfat);
}

// Disks of random fill, one after another: every source file ends complete
// on exactly one of them, recorded there.
void TestBackupTrust::spanningOverSmallDisks() {
    QFETCH(int, kind);
    REQUIRE_VOLUME(TestVolume::Kind(kind));
    QRandomGenerator random(QRandomGenerator::global()->generate());
    std::vector<std::unique_ptr<TestVolume>> disks;
    for (int i = 0; i < 5; ++i) {
        disks.push_back(TestVolume::Make(TestVolume::Kind(kind), 16));
        QVERIFY(disks.back());
        // Someone else's data takes part of each disk.
        test::WriteFile(disks.back()->mountPoint() + "/other.dat", random.bounded(2 << 20, 5 << 20),
                        'o');
    }
    BackupBench bench;
    QMap<QString, QByteArray> sources;
    for (int i = 0; i < 40; ++i) {
        const QString path = bench.source + QString("/d%1/f%2.bin").arg(i % 5).arg(i);
        test::WriteFile(path, random.bounded(50 << 10, 800 << 10), char('a' + i));
        sources.insert(path, test::ReadAll(path));
    }
    bench.Target(disks[0]->mountPoint() + "/backup/");
    for (std::size_t i = 1; i < disks.size(); ++i)
        bench.prompts.setNextNewTarget(disks[i]->mountPoint() + "/backup/");
    bench.Run();

    const QStringList vols = bench.Rows("SELECT DiskVol FROM DiskInfo ORDER BY DiskMarkSN");
    QVERIFY2(vols.size() >= 2, "the files should need more than one disk");
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        int found = 0;
        QString on;
        for (const auto& disk : disks) {
            const QString copy = disk->mountPoint() + "/backup/" + BackupDiskPathOf(it.key());
            if (QFileInfo::exists(copy)) {
                ++found;
                QCOMPARE(test::ReadAll(copy), it.value());
                on = SerialText(disk->serial());
            }
        }
        QVERIFY2(found == 1, qPrintable(it.key() + QString(" on %1 disks").arg(found)));
        const QString relative = it.key().mid(bench.source.size());
        const QString name = relative.mid(relative.lastIndexOf('/') + 1);
        QCOMPARE(bench.Rows("SELECT TaskLog.DiskVol FROM BackupLog INNER JOIN TaskLog ON "
                            "BackupLog.TaskNumber = TaskLog.TaskNumber WHERE BackupLog.FileName='" +
                            name + "'"),
                 QStringList{on});
    }
}

QTEST_GUILESS_MAIN(TestBackupTrust)
#include "tst_backuptrust.moc"
