/*
 * Tests that drive whole backup runs on mounted test volumes and check what the target, the
 * catalogue, the work log, the progress view and the popups then show. Each slot builds its own
 * bench and volume, writes source files, points the bench at a target folder, runs, and inspects
 * the result. Many slots run again to see what a later run copies or keeps. The bench's onPump
 * callback fires while a run is under way, so a test can change the source, unmount the disk or
 * set the stop flag mid-run. Scripted prompts answer the question for a new target, and some slots
 * call RunBackupTask directly to read the BackupOutcome it returns.
 */
#include "BackupBench.h"
#include "CatalogueFixture.h"
#include "RecordingNotifier.h"
#include "RecordingProgressView.h"
#include "ScriptedPrompts.h"
#include "TestFolder.h"
#include "TestVolumes.h"
#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueStore.h"
#include "catalogue/ConnectionString.h"
#include "catalogue/SqlCipherDatabase.h"
#include "config/SettingsStore.h"
#include "engine/BackupTask.h"
#include "engine/TextForms.h"
#include "platform/Clock.h"
#include "platform/PathCodec.h"
#include "platform/Volumes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quorvel;
using test::TestVolume;

namespace {

using test::FilesBelow;
using test::SetMtime;
using test::WriteFile;
using Bench = test::BackupBench;

} // namespace

// One slot per scenario; QtTest runs them in declaration order, but each builds its own bench and
// volume, so none depends on another.
class TestBackupRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstRunMirrorsAndRecords();
    void unchangedRunCopiesNothingAndChangedFileIsReplaced();
    void fullDiskGoesOnOnANewPlace();
    void movedDiskIsFoundAndMissingDiskChangesNothing();
    void stopDuringALargeCopyLeavesNothingHalfDone();
    void vanishedDiskEndsTheWalk();
    void rowsThatCannotBeWrittenAreReportedAndCopiedAgain();
    void failedFileIsRetried();
    void failedFileWaitsForTheNextRun();
    void oddEntriesAreSkippedAndOddNamesKept();
    void emptySourcesEndThePass();
};

void TestBackupRun::firstRunMirrorsAndRecords() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 64);
    // The setup made by the macro is unpacked into the test volume and the bench bound to it.
    auto& [volume, bench] = setup;
    WriteFile(bench.source + "/a.txt", 1000, 'a');
    WriteFile(bench.source + "/sub/b.txt", 20000, 'b');
    WriteFile(bench.source + "/sub/deep/c.bin", 0, 'c');
    // A quote and two backticks in the name check that the name reaches the disk and the catalogue
    // unchanged.
    WriteFile(bench.source + "/it's `odd`.txt", 10, 'd');
    const QString second = bench.sourceDir.path() + "/other";
    WriteFile(second + "/z.txt", 5, 'z');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    // Two sources, each written as a '>' before the path and a '|' after it; the second one lies
    // beside the bench's own source folder.
    bench.properties.asSourceDirectory = ">" + bench.source + "|>" + second + "|";

    const QDateTime start = bench.Run();

    // Mirror gives the folder below the target that holds the copy of the bench's source tree.
    const QString mirror = bench.Mirror(target);
    QCOMPARE(FilesBelow(mirror),
             (QStringList{"a.txt", "it's `odd`.txt", "sub/b.txt", "sub/deep/c.bin"}));
    QCOMPARE(test::ReadAll(mirror + "sub/b.txt"), test::ReadAll(bench.source + "/sub/b.txt"));
    // The second source's file lies where BackupDiskPathOf places it below the target.
    QVERIFY(QFile::exists(target + BackupDiskPathOf(second + "/z.txt")));
    // One task row per source folder, one row per file.
    QCOMPARE(bench.Rows("SELECT SourDir FROM TaskLog ORDER BY SourDir"),
             (QStringList{second, bench.source}));
    // Five rows: the four files of the first source and z.txt of the second.
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"5"});
    // RelativePath keeps a leading and a trailing slash, so a file at the top of the source has
    // just "/".
    QCOMPARE(bench.Rows("SELECT RelativePath FROM BackupLog WHERE FileName='b.txt'"),
             QStringList{"/sub/"});
    QCOMPARE(bench.Rows("SELECT RelativePath FROM BackupLog WHERE FileName='a.txt'"),
             QStringList{"/"});
    // The name is built in SQL by doubling the quote and using CHR(96) for each backtick; the size
    // is 10, stored as 16 hex digits.
    QCOMPARE(
        bench.Rows(
            "SELECT FileSize FROM BackupLog WHERE FileName='it''s '+CHR(96)+'odd'+CHR(96)+'.txt'"),
        QStringList{"000000000000000A"});
    QCOMPARE(bench.Rows("SELECT DiskMarkSN FROM DiskInfo WHERE DiskVol='" +
                        SerialText(volume->serial()) + "'"),
             QStringList{"1"});
    // The disk's totals count every file of both sources.
    QCOMPARE(bench.Rows("SELECT BackupFileNumber FROM DiskInfo"), QStringList{"5"});
    // 1000 + 20000 + 0 + 10 + 5 = 21015 bytes.
    QCOMPARE(bench.Rows("SELECT AllFileSize FROM DiskInfo"), QStringList{Size64Text(21015)});
    // The start time returned by Run is recorded to the second as the disk's begin time.
    QCOMPARE(bench.Rows("SELECT BeginBackupTime FROM DiskInfo"),
             QStringList{start.toString("yyyy-MM-dd HH:mm:ss")});
    // The disk's size must have been measured and stored, not left as all zeros.
    QVERIFY(bench.Rows("SELECT DiskSize FROM DiskInfo").first() != "0000000000000000");

    const QString log = bench.WorkLog();
    for (const char* line :
         {"扫描源文件夹", "文件备份开始", "文件备份结束", "开始统计当前磁盘备份信息",
          "当前磁盘备份信息统计完成", "本次成功备份 5 个文件"})
        QVERIFY2(log.contains(QString::fromUtf8(line)), line);
    // The log names the folder on the target that receives the first source.
    QVERIFY(log.contains("备份目标：" + target + BackupDiskFolderOf(bench.source)));
    // The log holds a separator line of 38 dashes.
    QVERIFY(log.contains(QString(38, '-')));
    // Exactly one popup, whose three parts are the file count, the total size and the start time.
    QCOMPARE(bench.notifier.shown.size(), 1);
    QCOMPARE(bench.notifier.shown[0][0], QString("本次成功备份 5 个文件"));
    QCOMPARE(bench.notifier.shown[0][1], "总大小 " + SizeText(21015));
    QCOMPARE(bench.notifier.shown[0][2], "备份时间: \n" + start.toString("yyyy-MM-dd HH:mm:ss"));
    QCOMPARE(bench.view.statusTexts.last(), QString("本次备份任务已完成！"));
    // Once the run is over, the stop control is disabled again.
    QVERIFY(!bench.view.stopEnabled);

    // The catalogue copy on the target is encrypted and opens with the password.
    const QString copy = target + "Quorvel.BackupInfo";
    QVERIFY(!test::ReadAll(copy).startsWith("SQLite format 3"));
    // Opening the copy through FileConnectionString with the catalogue's password reads the same
    // five rows.
    QCOMPARE(test::Column(FileConnectionString(copy, "pelusdra"), "SELECT COUNT(*) FROM BackupLog"),
             QStringList{"5"});
}

void TestBackupRun::unchangedRunCopiesNothingAndChangedFileIsReplaced() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    WriteFile(bench.source + "/a.txt", 100, 'a');
    WriteFile(bench.source + "/b.txt", 100, 'b');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    const QByteArray firstCopy = test::ReadAll(bench.source + "/b.txt");
    const QDateTime firstStart = bench.Run();
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"2"});

    // Cleared so the next check sees only this run's popup.
    bench.notifier.shown.clear();
    bench.Run(2);
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"2"});
    QCOMPARE(bench.notifier.shown.size(), 1);
    QCOMPARE(bench.notifier.shown[0][0], QString("本次成功备份 0 个文件"));
    // An empty run still shows the size line, with zero bytes.
    QCOMPARE(bench.notifier.shown[0][1], QString("总大小  0  字节"));

    WriteFile(bench.source + "/b.txt", 300, 'B');
    // The new time lies a day in the past, before the first run, yet it differs from the recorded
    // one and the size grew from 100 to 300 bytes.
    SetMtime(bench.source + "/b.txt", QDateTime::currentDateTime().addDays(-1));
    bench.view.lines.clear();
    bench.Run(4);
    // The older copy's row went with the copy it described, into the
    // versions folder of its task.
    QCOMPARE(bench.Rows("SELECT FileSize FROM BackupLog WHERE FileName='b.txt' ORDER BY ID"),
             (QStringList{Size64Text(100), Size64Text(300)}));
    // StoredPathOf with the first run's start time gives where the older b.txt now sits in the
    // versions folder; its bytes equal the first copy.
    QCOMPARE(test::ReadAll(target + StoredPathOf(bench.source + "/b.txt", false,
                                                 firstStart.toString("yyyy-MM-dd HH:mm:ss"))),
             firstCopy);
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog WHERE FileName='a.txt'"), QStringList{"1"});
    QCOMPARE(test::ReadAll(bench.Mirror(target) + "b.txt"), test::ReadAll(bench.source + "/b.txt"));
    // The progress list names the outdated mirror copy, then the successful copy of the source
    // file.
    QVERIFY(bench.view.lines.contains("文件已过期 " + bench.Mirror(target) + "b.txt"));
    QVERIFY(bench.view.lines.contains("备份 成功 " + bench.source + "/b.txt"));
    QCOMPARE(bench.Rows("SELECT BackupFileNumber FROM DiskInfo"), QStringList{"2"});
    // BackupLog now holds three rows, but the disk's totals cover only the two current mirror
    // copies: 100 + 300 = 400 bytes.
    QCOMPARE(bench.Rows("SELECT AllFileSize FROM DiskInfo"), QStringList{Size64Text(400)});
}

void TestBackupRun::fullDiskGoesOnOnANewPlace() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    auto small = TestVolume::Ext4(16);
    auto large = TestVolume::Ext4(64);
    QVERIFY(small && large);
    Bench bench;
    // Sixteen files of 1 MiB each, named f00 to f15 by the zero-padded argument, so that they sort
    // in order.
    for (int i = 0; i < 16; ++i)
        WriteFile(bench.source + QString("/f%1.bin").arg(i, 2, 10, QChar('0')), 1 << 20, char(i));
    const QString first = small->mountPoint() + "/backup/";
    const QString second = large->mountPoint() + "/more/";
    bench.Target(first);
    // The scripted prompt answers the coming question for a new target with the second volume's
    // folder.
    bench.prompts.setNextNewTarget(second);

    bench.Run();

    // Exactly one question for a new target was asked during the run.
    QCOMPARE(bench.prompts.newTargetQuestions(), QList<bool>{true});
    const QStringList onFirst = FilesBelow(bench.Mirror(first));
    const QStringList onSecond = FilesBelow(bench.Mirror(second));
    QVERIFY(!onFirst.isEmpty() && !onSecond.isEmpty());
    // The two mirrors are joined and sorted so the count and the distinct count show that each
    // file landed exactly once.
    QStringList all = onFirst + onSecond;
    all.sort();
    QCOMPARE(all.size(), 16); // every file once, none lost, none twice
    QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 16);
    // The space reserve was kept on the full disk.
    QVERIFY(DiskSpaceOfPath(first).free >= 5 * 1024 * 1024);
    // The full disk leaves with the catalogue; the new place got one at the end.
    QVERIFY(QFile::exists(first + "Quorvel.BackupInfo"));
    QVERIFY(QFile::exists(second + "Quorvel.BackupInfo"));
    // The catalogue copy left on the full disk lists exactly the files that lie on that disk.
    QCOMPARE(test::Column(FileConnectionString(first + "Quorvel.BackupInfo", "pelusdra"),
                          "SELECT COUNT(*) FROM BackupLog"),
             QStringList{QString::number(onFirst.size())});
    // The new place is stored, and registered as disk 2.
    BackupProperties stored;
    // The settings saved by the run are reloaded, to check that the new place replaced the old
    // one.
    QVERIFY(LoadSettings(stored));
    QCOMPARE(stored.asDestinationDirectory, second);
    QCOMPARE(quint32(stored.DestinationSerialNumber), large->serial());
    QCOMPARE(bench.Rows("SELECT DiskVol FROM DiskInfo ORDER BY DiskMarkSN"),
             (QStringList{SerialText(small->serial()), SerialText(large->serial())}));
    // One task row for each place the source went to.
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM TaskLog"), QStringList{"2"});
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"16"});
    QCOMPARE(bench.notifier.shown.size(), 1);
    QCOMPARE(bench.notifier.shown[0][0], QString("本次成功备份 16 个文件"));
}

void TestBackupRun::movedDiskIsFoundAndMissingDiskChangesNothing() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    WriteFile(bench.source + "/a.txt", 10, 'a');
    bench.Target(volume->mountPoint() + "/backup/");
    bench.Run();
    // The volume comes back at another mount point with the same serial, so the stored target path
    // no longer leads to it.
    QVERIFY(volume->RemountElsewhere());
    WriteFile(bench.source + "/b.txt", 10, 'b');

    bench.Run(2);
    const QString moved = volume->mountPoint() + "/backup/";
    const QString log = bench.WorkLog();
    QVERIFY(log.contains("目标磁盘已移动"));
    QVERIFY(log.contains("开始搜索目标磁盘：" + SerialDisplayText(volume->serial())));
    QVERIFY(log.contains("搜索到目标磁盘，本次备份目标修改为:" + moved));
    // After the search, the bench's properties point at the new mount point.
    QCOMPARE(bench.properties.asDestinationDirectory, moved);
    QVERIFY(QFile::exists(bench.Mirror(moved) + "b.txt"));

    volume->Unmount();
    // The row count and the disk's end time are taken before the run, to show that a run without
    // its disk writes neither.
    const QStringList before = bench.Rows("SELECT COUNT(*) FROM BackupLog") +
                               bench.Rows("SELECT EndBackupTime FROM DiskInfo");
    bench.notifier.shown.clear();
    WriteFile(bench.source + "/c.txt", 10, 'c');
    bench.Run(4);
    QCOMPARE(bench.notifier.shown.size(), 1);
    // The popup's three parts are a heading, an empty line and the message that the target disk
    // was not found.
    QCOMPARE(bench.notifier.shown[0],
             (QStringList{"错误提示:", "", "未搜索到目标磁盘，无法备份!!!"}));
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog") +
                 bench.Rows("SELECT EndBackupTime FROM DiskInfo"),
             before);
}

void TestBackupRun::stopDuringALargeCopyLeavesNothingHalfDone() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 96);
    auto& [volume, bench] = setup;
    WriteFile(bench.source + "/big.bin", 40 << 20, 'x');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    int pumps = 0;
    // Three pumps with big.bin in view means the copy has already moved some of its data when stop
    // is set.
    bench.onPump = [&] {
        // Stop once the big copy has moved a few chunks.
        if (bench.view.fileName.endsWith("big.bin") && ++pumps == 3)
            bench.stop = true;
    };
    bench.Run();
    QVERIFY(bench.view.lines.contains("备份 中止 " + bench.source + "/big.bin"));
    // No partial copy of big.bin is left below BackupDisk on the target.
    QCOMPARE(FilesBelow(target + "BackupDisk"), QStringList{});
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"0"});
    QCOMPARE(bench.view.statusTexts.last(), QString("本次备份任务被中止！"));
}

// The target volume unmounted in the middle of the walk: the next file that
// needs a copy ends the walk as "unavailable" and the user is asked. What is
// recorded is exactly what reached the disk.
void TestBackupRun::vanishedDiskEndsTheWalk() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    for (int i = 0; i < 5; ++i)
        WriteFile(bench.source + QString("/f%1.txt").arg(i), 100, char('a' + i));
    bench.Target(volume->mountPoint() + "/backup/");
    // An empty answer to the question for a new target stops the task.
    bench.prompts.setNextNewTarget(QString()); // stop
    bench.onPump = [&] {
        // The disk is unmounted as soon as two copies have been reported; checking mounted() first
        // makes this happen only once.
        if (volume->mounted() && bench.view.lines.filter("备份 成功").size() == 2)
            volume->Unmount();
    };
    bench.Run();
    // One question was asked, and its flag is false here, unlike the disk-full case.
    QCOMPARE(bench.prompts.newTargetQuestions(), QList<bool>{false});
    // While the question is open the view says why it asks, never that the
    // task is done; then that the task was stopped.
    QVERIFY(!bench.view.statusTexts.contains(QString("本次备份任务已完成！")));
    QVERIFY(bench.view.statusTexts.contains(QString("备份磁盘不可用!")));
    QCOMPARE(bench.view.statusTexts.last(), QString("本次备份任务被中止！"));
    const QStringList recorded = bench.Rows("SELECT FileName FROM BackupLog ORDER BY FileName");
    // The walk holds the folder open, so the copy under way when the disk
    // was taken away may still reach it.
    QVERIFY2(recorded.size() >= 2 && recorded.size() < 5, qPrintable(recorded.join(',')));
    QCOMPARE(bench.notifier.shown.size(), 1);
    // The popup's count equals the number of rows, which may be two, three or four.
    QCOMPARE(bench.notifier.shown[0][0], QString("本次成功备份 %1 个文件").arg(recorded.size()));
    // Nothing was written into the empty folder the disk was mounted on.
    QVERIFY(!QFileInfo::exists(volume->mountPoint() + "/backup"));
    QVERIFY(volume->RemountElsewhere());
    const QString mirror =
        volume->mountPoint() + "/backup/" + BackupDiskFolderOf(bench.source) + "src/";
    QCOMPARE(FilesBelow(mirror), recorded);
}

namespace {

// Runs sql on the program folder's catalogue, as it is, outside the engine.
void OnCatalogue(const char* sql) {
    const ResolvedConnection target = ResolveConnectionString(CatalogueConnectionString());
    // Opens the catalogue that already exists, with the password taken from the resolved
    // connection string.
    SqlCipherDatabase db(target.path, target.password, SqlCipherDatabase::Mode::OpenExisting, true);
    db.Execute(sql);
}

} // namespace

// The rows of a group of copies are written by the thread that flushed them
// while the walk went on. When they cannot be written, nothing of the group
// is recorded and every one of its files is reported, the source's later
// copies are given up with it, and the next run copies them all again.
void TestBackupRun::rowsThatCannotBeWrittenAreReportedAndCopiedAgain() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 64);
    auto& [volume, bench] = setup;
    // 2100 files spread over ten folders, d0 to d9, by i % 10.
    const int files = 2100; // more than one group
    for (int i = 0; i < files; ++i)
        WriteFile(bench.source + QString("/d%1/f%2.txt").arg(i % 10).arg(i), 10, 'a');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    // The trigger makes every insert into BackupLog fail, so no group's rows can be written.
    OnCatalogue("CREATE TRIGGER refuse BEFORE INSERT ON BackupLog "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    bool stop = false;
    // Called directly, not through the bench, to read the BackupOutcome; the start time is cut to
    // whole seconds.
    const BackupOutcome outcome =
        RunBackupTask(bench.environment, CopyControl{nullptr, &stop},
                      QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch()));
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"0"});
    QCOMPARE(outcome.filesCopied, 0);
    // Every file is reported as failed, each with one of the two catalogue reasons checked below.
    QCOMPARE(outcome.failedFiles.size(), qsizetype(files));
    for (const FailedFile& file : outcome.failedFiles)
        QVERIFY2(file.reason.contains("备份记录未能写入数据库") ||
                     file.reason.contains("违反数据库约束"),
                 qPrintable(file.path + ": " + file.reason));
    // The single source is given up after its rows are refused.
    QCOMPARE(outcome.abandonedSources.size(), 1);

    // Without the trigger, the next run records and copies all 2100 files.
    OnCatalogue("DROP TRIGGER refuse;");
    bench.Run(2);
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{QString::number(files)});
    QCOMPARE(FilesBelow(bench.Mirror(target)).size(), files);
}

// A file that cannot be copied (its place is taken by a folder) is retried
// after the pause and copied once the cause is gone.
void TestBackupRun::failedFileIsRetried() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    WriteFile(bench.source + "/a.txt", 10, 'a');
    WriteFile(bench.source + "/b.txt", 10, 'b');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    // With isWaitNext at 0, failures are retried within the same run, up to three times, one
    // second apart.
    bench.properties.strategy.isWaitNext = 0;
    bench.properties.strategy.delaySecond = 1;
    bench.properties.strategy.delayTimes = 3;
    const QString blocked = bench.Mirror(target) + "b.txt";
    // A folder with something inside sits where the copy of b.txt must go, so that copy fails.
    QVERIFY(QDir().mkpath(blocked + "/inside"));
    bench.onPump = [&] {
        // Once the log shows the retry phase has begun, the blocking folder is removed, so the
        // first retry succeeds and no second retry is logged.
        if (bench.WorkLog().contains("处理未成功备份的文件"))
            QDir(blocked).removeRecursively();
    };
    bench.Run();
    QVERIFY(bench.view.lines.contains("备份 失败 " + bench.source + "/b.txt"));
    const QString log = bench.WorkLog();
    QVERIFY(log.contains("备份 失败 " + bench.source + "/b.txt"));
    QVERIFY(log.contains("第1次重试未成功备份的任务"));
    QVERIFY(!log.contains("第2次重试未成功备份的任务"));
    QCOMPARE(test::ReadAll(blocked), test::ReadAll(bench.source + "/b.txt"));
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"2"});
}

void TestBackupRun::failedFileWaitsForTheNextRun() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    WriteFile(bench.source + "/b.txt", 10, 'b');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    // With isWaitNext at 1, a failed file is left for the next run and not retried now.
    bench.properties.strategy.isWaitNext = 1;
    const QString blocked = bench.Mirror(target) + "b.txt";
    // An empty folder in the copy's place is enough to make the copy fail.
    QVERIFY(QDir().mkpath(blocked));
    bench.Run();
    // The failure is logged exactly once, as there are no retries.
    QCOMPARE(bench.WorkLog().count("备份 失败 " + bench.source + "/b.txt"), 1);
    QVERIFY(!bench.WorkLog().contains("处理未成功备份的文件"));
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"0"});
    // The folder is still empty, so rmdir succeeds and the next run can place the file there.
    QVERIFY(QDir().rmdir(blocked));
    bench.Run(2);
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"1"});
    QVERIFY(QFileInfo(blocked).isFile());
}

void TestBackupRun::oddEntriesAreSkippedAndOddNamesKept() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    const QByteArray src = EncodePath(bench.source);
    WriteFile(bench.source + "/plain.txt", 10, 'p');
    // Two links pointing at each other, a link to the parent folder and a link to a device: each
    // must be skipped, not followed.
    QVERIFY(::symlink("loop-b", (src + "/loop-a").constData()) == 0);
    QVERIFY(::symlink("loop-a", (src + "/loop-b").constData()) == 0);
    QVERIFY(::symlink("..", (src + "/up").constData()) == 0);
    QVERIFY(::symlink("/dev/null", (src + "/null").constData()) == 0);
    QVERIFY(::mkfifo((src + "/fifo").constData(), 0600) == 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray sockPath = src + "/sock";
    // The address was zero-initialised, so the path stays NUL-terminated when it is shorter than
    // sun_path.
    std::memcpy(address.sun_path, sockPath.constData(), size_t(sockPath.size()));
    QVERIFY(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    // The socket file stays bound while the run walks the source.
    const auto closeSocket = qScopeGuard([sock] { ::close(sock); });
    const QByteArray gbk("\xC4\xE3\xBA\xC3.txt");
    // Qt's own file calls would replace the odd bytes: create it with the raw name.
    const int fd = ::open((src + "/" + gbk).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "gbk bytes", 9), ssize_t(9));
    ::close(fd);
    // Qt's recursive removal cannot name it either.
    const auto removeOdd = qScopeGuard([&] { ::unlink((src + "/" + gbk).constData()); });
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);

    bench.Run();

    const QString log = bench.WorkLog();
    for (const char* entry : {"loop-a", "loop-b", "up", "null"})
        QVERIFY2(log.contains("跳过 符号链接 " + bench.source + "/" + entry), entry);
    QVERIFY(log.contains("跳过 命名管道 " + bench.source + "/fifo"));
    QVERIFY(log.contains("跳过 套接字 " + bench.source + "/sock"));
    // The summary counts them too (the command line prints the same lines).
    QVERIFY(log.contains("跳过 6 个链接或特殊文件"));
    const QByteArray copied = EncodePath(bench.Mirror(target)) + gbk;
    struct stat st {};
    QCOMPARE(::stat(copied.constData(), &st), 0);
    QCOMPARE(qint64(st.st_size), qint64(9));
    // Comparing hex shows the catalogue holds the name's exact bytes.
    QCOMPARE(bench.Rows("SELECT hex(FileName) FROM BackupLog WHERE FileName<>'plain.txt'"),
             QStringList{QString::fromLatin1(gbk.toHex().toUpper())});
    // Two rows: plain.txt and the file with the raw name.
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"2"});
    // A second run finds the odd name unchanged.
    bench.Run(2);
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"2"});
}

void TestBackupRun::emptySourcesEndThePass() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    bench.Target(volume->mountPoint() + "/backup/");
    // A folder that does not exist is appended as one more source entry.
    bench.properties.asSourceDirectory += "<" + bench.sourceDir.path() + "/missing|";
    bench.Run();
    QCOMPARE(bench.notifier.shown.size(), 1);
    // The third part of the popup says that no source is set or the sources hold no files.
    QCOMPARE(bench.notifier.shown[0][2], QString("源文件夹未设置或源文件夹无文件"));
    // With nothing to back up, no catalogue copy is written to the target.
    QVERIFY(!QFile::exists(volume->mountPoint() + "/backup/Quorvel.BackupInfo"));
    // The target disk is still recorded in DiskInfo.
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM DiskInfo"),
             QStringList{"1"}); // registered all the same
}

// Runs the tests without a GUI application; the moc include provides the meta-object code that
// Q_OBJECT needs for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestBackupRun)
#include "tst_backuprun.moc"
