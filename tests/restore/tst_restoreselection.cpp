/*
 * Tests BuildRestoreSelection against a prepared catalogue whose disks, tasks and copied files are
 * written row by row, with a fixed clock and a made-up table of mounted volumes. Each test fills a
 * Bench, calls Select with the chosen source paths, and checks the returned outcome, progress and
 * memo lines and restore flag. It also inspects the RestoreQueue, which the call rewrites in
 * place. The last test drops a catalogue table first and looks for the failed statement in the
 * catalogue's debug log.
 */
#include "CatalogueFixture.h"
#include "CatalogueRows.h"
#include "FakeClock.h"
#include "TestFolder.h"
#include "TestVolumes.h"
#include "catalogue/CatalogueStore.h"
#include "restore/RestoreSelection.h"

#include <QTest>

using namespace quorvel;
using test::FakeVolumeTable;

namespace {

// The fake clock is set from this text, so every timestamped line the selection writes starts with
// it.
const QString kNow = "2024-05-06 07:08:09";

// A program folder with a current catalogue, a clock and made-up volumes.
struct Bench {
    test::PreparedCatalogue catalogue;
    test::CatalogueRows rows;
    test::FakeClock clock{QDateTime::fromString(kNow, "yyyy-MM-dd HH:mm:ss")};
    FakeVolumeTable volumes;
    // Passed by reference to each Select call; tests prefill it to see whether a call cleared it
    // or left it alone.
    RestoreQueue queue;

    RestoreSelection Select(const QStringList& chosen) {
        return BuildRestoreSelection(chosen, queue, clock, volumes);
    }
    QString DebugLog() const { return catalogue.DebugLog(); }
};

QString Stamped(const QString& text) {
    return kNow + "\t" + text;
}

// Hex without leading zeros, upper-cased: 0x0BADF00D reads "BADF00D" and 0x0000FFFF reads "FFFF",
// the form the expected lists use.
QStringList Serials(const RestoreQueue& queue) {
    QStringList serials;
    for (const RevertInfoReady& entry : queue)
        serials.append(QString::number(entry.VolumeSerial, 16).toUpper());
    return serials;
}

} // namespace

class TestRestoreSelection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newestCopiesAreGroupedByDisk();
    void mountedDisksComeFirstInTheQueue();
    void nothingChosenEmptiesTheQueue();
    void failedStatementsAreLogged_data();
    void failedStatementsAreLogged();
};

void TestRestoreSelection::newestCopiesAreGroupedByDisk() {
    Bench bench;
    const quint32 mounted = 0x1234ABCD;
    const quint32 away = 0x0000FFFF;
    // This serial is mounted but gets no AddDisk row, so the register has no number for it and its
    // queue entry carries disk number 0.
    const quint32 unknown = 0x0BADF00D;
    bench.volumes.Add({"/media/u/BACKUP", DriveKind::Removable, mounted});
    bench.volumes.Add({"/media/u/OTHER", DriveKind::Removable, unknown});
    bench.rows.AddDisk(1, mounted);
    bench.rows.AddDisk(2, away);
    // a.txt was copied by three runs; the one of 05-03 is the newest.
    bench.rows.AddTask(1, "2024-05-01 10:00:00", mounted, "/home/u/docs", "/media/old/BACKUP/q/");
    bench.rows.AddTask(2, "2024-05-03 10:00:00", away, "/home/u/docs", "/mnt/far/q/");
    bench.rows.AddTask(3, "2024-05-02 10:00:00", mounted, "/home/u/docs", "/media/old/BACKUP/q/");
    // Task 4 records c.txt with source folder /home/u, which is why that copy's SourceFolder is
    // /home/u.
    bench.rows.AddTask(4, "2024-05-02 11:00:00", unknown, "/home/u", "/media/u/OTHER/");
    for (int task = 1; task <= 3; ++task)
        bench.rows.AddFile(task, "/", "a.txt", 100 * task);
    // A.txt differs from a.txt only by case and is matched as a separate file on the mounted disk.
    bench.rows.AddFile(1, "/", "A.txt", 7);
    bench.rows.AddFile(3, "/sub/", "b.txt", 8);
    bench.rows.AddFile(4, "/x/", "c.txt", 9);

    // "gone" matches no recorded copy and gives the not-found progress line; each of the other
    // four paths resolves to one copy.
    const RestoreSelection selection =
        bench.Select({"/home/u/docs/a.txt", "/home/u/docs/sub/b.txt", "/home/u/docs/gone",
                      "/home/u/docs/A.txt", "/home/u/x/c.txt"});

    QCOMPARE(selection.outcome, RestoreSelection::Outcome::Planned);
    QCOMPARE(selection.progressLines,
             (QStringList{Stamped("开始搜索树"), Stamped("开始搜索数据库"), Stamped("开始匹配数据"),
                          "\t 列表意外！没找到", Stamped("结束搜索")}));
    // The memo lists the disks by ascending serial.
    QCOMPARE(
        selection.memoLines,
        (QStringList{"磁盘编号0002\t目前没有连接在系统中", "\t请准备出此磁盘，并按照系统指示插入",
                     "\t系统将在此磁盘恢复 1 个文件", "磁盘序列号为0BADF00D的磁盘信息未找到",
                     "\t此磁盘目前连接在系统中,盘符为/media/u/OTHER",
                     "磁盘编号0001\t目前连接在系统中,盘符为/media/u/BACKUP",
                     "\t系统将在此磁盘恢复 2 个文件"}));
    QCOMPARE(selection.restoreEnabled, std::optional<bool>(true));

    // The queue holds the mounted disks first.
    QCOMPARE(Serials(bench.queue), (QStringList{"1234ABCD", "BADF00D", "FFFF"}));
    // Mounted disks come by descending serial here (0x1234ABCD before 0x0BADF00D), and the away
    // disk follows them.
    const RevertInfoReady& first = bench.queue[0];
    QCOMPARE(first.DiskNumber, 1);
    QCOMPARE(first.DriveLetter, QString("/media/u/BACKUP"));
    QCOMPARE(first.Files.size(), 2);
    QCOMPARE(first.Files[0].SourcePath, QString("/home/u/docs/sub/b.txt"));
    // StoredPath is the task's recorded DestDir, then BackupDisk, then the source path. It keeps
    // /media/old/BACKUP even though DriveLetter reports where the disk is mounted now.
    QCOMPARE(first.Files[0].StoredPath,
             QString("/media/old/BACKUP/q/BackupDisk/home/u/docs/sub/b.txt"));
    QCOMPARE(first.Files[0].SourceFolder, QString("/home/u/docs"));
    QCOMPARE(first.Files[0].DestDir, QString("/media/old/BACKUP/q/"));
    QCOMPARE(first.Files[0].Size, qint64(8));
    QCOMPARE(first.Files[1].SourcePath, QString("/home/u/docs/A.txt"));
    QCOMPARE(bench.queue[1].DiskNumber, 0);
    QCOMPARE(bench.queue[1].Files[0].SourceFolder, QString("/home/u"));
    // The newest a.txt, from the disk that is away.
    const RevertInfoReady& last = bench.queue[2];
    QCOMPARE(last.DriveLetter, QString());
    QCOMPARE(last.Files.size(), 1);
    QCOMPARE(last.Files[0].StoredPath, QString("/mnt/far/q/BackupDisk/home/u/docs/a.txt"));
    // Size 200 is task 2's copy. The newest task wins even though its disk is away and two older
    // copies sit on the mounted disk.
    QCOMPARE(last.Files[0].Size, qint64(200));
    QCOMPARE(selection.byDisk.size(), std::size_t(3));
}

void TestRestoreSelection::mountedDisksComeFirstInTheQueue() {
    Bench bench;
    const QList<quint32> serials{0x10000001, 0x20000002, 0x30000003, 0x40000004, 0x50000005};
    for (int i = 0; i < serials.size(); ++i) {
        bench.rows.AddDisk(i + 1, serials[i]);
        bench.rows.AddTask(i + 1, "2024-05-01 10:00:00", serials[i], "/s", "/t/");
        bench.rows.AddFile(i + 1, "/", QString("f%1").arg(i), 1);
        if (i % 2 == 0)
            bench.volumes.Add({QString("/mnt/d%1").arg(i), DriveKind::Fixed, serials[i]});
    }
    bench.Select({"/s/f0", "/s/f1", "/s/f2", "/s/f3", "/s/f4"});
    // Disks at even indexes are mounted: serials 5, 3 and 1 lead in descending order, then the
    // unmounted 2 and 4 follow in ascending order.
    QCOMPARE(Serials(bench.queue),
             (QStringList{"50000005", "30000003", "10000001", "20000002", "40000004"}));
}

void TestRestoreSelection::nothingChosenEmptiesTheQueue() {
    Bench bench;
    // A leftover entry shows that an empty choice clears the queue rather than keeping it.
    bench.queue.append(RevertInfoReady{});
    const RestoreSelection selection = bench.Select({});
    QCOMPARE(selection.outcome, RestoreSelection::Outcome::NothingChosen);
    // Here the memo, not the progress lines, carries the stamped start line and the nothing-chosen
    // message.
    QCOMPARE(selection.memoLines, (QStringList{Stamped("开始搜索树"), "未选择要恢复的数据"}));
    QVERIFY(bench.queue.isEmpty());
    QCOMPARE(selection.restoreEnabled, std::optional<bool>(false));
}

void TestRestoreSelection::failedStatementsAreLogged_data() {
    QTest::addColumn<QStringList>("drop");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("memo");
    // statement is a fragment of the failing SQL. In the register row it shows the serial quoted
    // as eight upper-case hex digits.
    QTest::addColumn<QString>("statement");

    // The copies cannot be read: the memo keeps what it had, the queue and
    // the button stay as they were.
    QTest::newRow("copies") << QStringList{"DROP TABLE TaskLog"}
                            << int(RestoreSelection::Outcome::CatalogueFailed)
                            << QStringList{Stamped("开始搜索树")}
                            << "TaskLog.BackupTime, TaskLog.TaskNumber, TaskLog.ID, BackupLog.ID"
                               ", TaskDetail.BackupTimeNs, CopyDetail.Digest FROM BackupLog "
                               "INNER JOIN TaskLog";
    // The register cannot be read: no disk is looked at after the failure.
    QTest::newRow("register") << QStringList{"DROP TABLE DiskInfo"}
                              << int(RestoreSelection::Outcome::Planned) << QStringList{}
                              << "SELECT * FROM DiskInfo WHERE DiskVol='1234ABCD'";
}

void TestRestoreSelection::failedStatementsAreLogged() {
    QFETCH(QStringList, drop);
    QFETCH(int, outcome);
    QFETCH(QStringList, memo);
    QFETCH(QString, statement);
    Bench bench;
    // Serial 0x1234ABCD has no register row, and its copy is the only one, so the DiskInfo lookup
    // is made for exactly this disk.
    bench.rows.AddTask(1, "2024-05-01 10:00:00", 0x1234ABCD, "/s", "/t/");
    bench.rows.AddFile(1, "/", "f", 1);
    for (const QString& sql : drop)
        bench.rows.Exec(sql);
    // Serial 7 marks an entry from before the call, so the check below can tell a kept queue from
    // a cleared one.
    RevertInfoReady earlier;
    earlier.VolumeSerial = 7;
    bench.queue.append(earlier);

    const RestoreSelection selection = bench.Select({"/s/f"});

    QCOMPARE(int(selection.outcome), outcome);
    QCOMPARE(selection.memoLines, memo);
    // Neither failure row sets the restore flag.
    QVERIFY(!selection.restoreEnabled.has_value());
    if (selection.outcome == RestoreSelection::Outcome::CatalogueFailed)
        QCOMPARE(Serials(bench.queue), QStringList{"7"});
    else
        QVERIFY(bench.queue.isEmpty());
    // On a mismatch the whole debug log is printed, to show what was logged instead.
    QVERIFY2(bench.DebugLog().contains(statement), qPrintable(bench.DebugLog()));
}

QTEST_GUILESS_MAIN(TestRestoreSelection)
#include "tst_restoreselection.moc"
