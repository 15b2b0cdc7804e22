/*
 * Checks how ReadTaskHistory joins catalogue rows with work-log lines into one entry per task,
 * newest first. The helpers write TaskLog, BackupLog, DiskInfo and other rows as plain SQL through
 * Run, and they build the log with TaskLines. Describe flattens each entry so a whole history can
 * be compared as strings. A sqlite auto-extension traces every connection the process opens, which
 * lets one test show that reading 3001 tasks runs no more statements than reading one. The last
 * test reads back a log and a catalogue written by two real backups.
 */
#include "BackupBench.h"
#include "CatalogueFixture.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "engine/TaskHistory.h"
#include "engine/WorkLogTasks.h"
#include "platform/LogFiles.h"

#include <QDateTime>
#include <QTest>

#include <sqlite3.h>

#include <atomic>

using namespace quorvel;

namespace {

// Statements run on any catalogue connection opened while a test runs.
std::atomic<int> g_statements{0};

// Trace callback for SQLITE_TRACE_STMT. It counts every statement that starts running, and sqlite
// requires the return value to be zero.
int CountStatement(unsigned, void*, void*, void*) {
    ++g_statements;
    return 0;
}

// Auto-extension entry point, called by sqlite for each new connection. It installs the statement
// counter on that connection and returns SQLITE_OK so the open goes ahead.
int TraceConnection(sqlite3* db, const char**, const struct sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &CountStatement, nullptr);
    return SQLITE_OK;
}

// The line of 38 dashes that closes each task's block in the log.
const QString kSeparator(38, QLatin1Char('-'));

// The lines a task leaves in the work log: its pass, what failed, its
// summary.
QStringList TaskLines(const QString& start, int copied, const QStringList& middle = {}) {
    // A block is 8 lines plus the middle: start, target, the middle lines, end, copied count,
    // size, time label, start text, separator. With no middle lines, blocks start at 0, 8, 16 and
    // so on. A task's first line is its start marker and its last is the start text six lines on,
    // which gives the 0-6, 8-14 and 16-22 expected below.
    return QStringList{start + "  文件备份开始", "备份目标：/media/disk/备份"} + middle +
           QStringList{start + "  文件备份结束",
                       QString("本次成功备份 %1 个文件").arg(copied),
                       "总大小 1    KB ",
                       "备份时间: ",
                       start,
                       kSeparator};
}

// Values are spliced into the SQL as they are, so none of them may contain a single quote.
QString Task(int number, const QString& start, const QString& vol, const QString& folder) {
    return QString("INSERT INTO TaskLog(TaskNumber,BackupTime,DiskVol,SourDir,DestDir) "
                   "VALUES(%1,'%2','%3','%4','/media/disk/备份')")
        .arg(number)
        .arg(start, vol, folder);
}

// The size is stored as 16 uppercase hex digits, so 100 becomes 0000000000000064. The
// multi-argument arg fills %2 with the name, %3 with the relative path and %4 with the size.
QString File(int task, const QString& relative, const QString& name, qint64 size) {
    return QString("INSERT INTO BackupLog(TaskNumber,FileName,RelativePath,FileSize,FileTime) "
                   "VALUES(%1,'%2','%3','%4','2024-01-02 03:04:05')")
        .arg(task)
        .arg(name, relative, QString("%1").arg(size, 16, 16, QLatin1Char('0')).toUpper());
}

// Registers disk number `number` under the serial text `vol`. Tasks whose DiskVol matches it show
// the number, padded to four digits.
QString Disk(int number, const QString& vol) {
    return QString("INSERT INTO DiskInfo(DiskMarkSN,DiskVol,BeginBackupTime,EndBackupTime,"
                   "BackupFileNumber,AllFileSize,DiskSize,DiskUseSize) VALUES(%1,'%2',"
                   "'2024-01-01 00:00:00','2024-01-01 00:00:00',0,'0000000000000000',"
                   "'0000000100000000','0000000000000000')")
        .arg(number)
        .arg(vol);
}

// The statements run in order on one query, and their results are not checked.
void Run(const QStringList& statements) {
    CatalogueQuery query(CatalogueConnectionString());
    for (const QString& sql : statements) {
        query.SetSql(sql);
        query.ExecSql();
    }
}

// One task as a line: start | disks | folders | files / copied | bytes | failures | log lines.
QString Describe(const TaskHistoryEntry& task) {
    // The first arg call fills %1 to %3 and each later call fills the next lowest marker. A task
    // missing from the log shows copied as -1 and its lines as -1--1.
    return QString("%1|%2|%3|%4/%5|%6|%7|%8-%9")
        .arg(task.startText, task.disks.join(","), task.sourceFolders.join(","))
        .arg(task.files)
        .arg(task.copiedAtTheTime)
        .arg(task.bytes)
        .arg(task.failures)
        .arg(task.logFirstLine)
        .arg(task.logLastLine);
}

} // namespace

class TestTaskHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Registered once before any test opens a catalogue connection, so every connection opened
    // later, by any code in the process, is counted.
    void initTestCase() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&TraceConnection)); }
    void readsEveryTask_data();
    void readsEveryTask();
    void manyTasksTakeNoMoreStatements();
    void unreadableCatalogue();
    void realBackupsReadBack();
};

void TestTaskHistory::readsEveryTask_data() {
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("expected");

    const QString t1 = "2024-03-01 10:00:00", t2 = "2024-03-02 10:00:00",
                  t3 = "2024-03-03 10:00:00";
    // A disk with no tasks gives an empty history, not a failure.
    QTest::newRow("no task") << QStringList{Disk(1, "1234ABCD")} << QStringList{} << QStringList{};

    // With an empty log, the copied count and both log lines are -1. The bytes are the rows' sum,
    // 100 + 200 = 300, and disk 1 shows as 0001.
    QTest::newRow("one task, not in the log")
        << QStringList{Disk(1, "1234ABCD"), Task(1, t1, "1234ABCD", "/home/ann/文档"),
                       File(1, "/", "a.txt", 100), File(1, "/子/", "b.txt", 200)}
        << QStringList{} << QStringList{t1 + "|0001|/home/ann/文档|2/-1|300|0|-1--1"};

    // Newest first; one task over two folders and, after a full disk, a
    // second disk is one entry; a disk no longer registered shows its serial.
    QStringList several{
        Disk(1, "1234ABCD"),           Disk(2, "0000BEEF"),           Task(1, t1, "1234ABCD", "/a"),
        File(1, "/", "x", 10),         Task(2, t2, "1234ABCD", "/a"), File(2, "/", "y", 20),
        Task(3, t2, "1234ABCD", "/b"), File(3, "/", "z", 30),         Task(4, t2, "0000BEEF", "/b"),
        File(4, "/", "w", 40),         Task(5, t3, "CAFE0001", "/a"), File(5, "/", "v", 50)};
    // Tasks 2 to 4 share start t2 and merge into one entry: disks 0001 and 0002, folders /a and
    // /b, 3 files and 20 + 30 + 40 = 90 bytes. Task 5's serial CAFE0001 has no DiskInfo row and is
    // shown split as CAFE-0001.
    const QStringList severalLog = TaskLines(t1, 1) + TaskLines(t2, 3) + TaskLines(t3, 1);
    QTest::newRow("several, two disks")
        << several << severalLog
        << QStringList{t3 + "|CAFE-0001|/a|1/1|50|0|16-22", t2 + "|0001,0002|/a,/b|3/3|90|0|8-14",
                       t1 + "|0001|/a|1/1|10|0|0-6"};

    // x.txt and the folder failed; y.txt failed first and was copied by the
    // retry. A task cut short before it (no summary) and an error before any
    // pass are not this task's.
    const QStringList failedLog =
        QStringList{"2024-03-01 09:00:00  文件备份开始", "备份 失败 /d/old.txt",
                    "2024-03-01 09:59:00  备份出错：备份记录数据库无法打开：/x"} +
        TaskLines(t1, 1,
                  {"备份 失败 /d/x.txt", "    原因：权限不够", "备份 失败 /d/y.txt",
                   "读取 失败 /d/锁住", "2024-03-01 10:01:00  处理未成功备份的文件",
                   "备份 失败 /d/x.txt"});
    // Three lines precede the task block, so it spans 3 to 15, where 6 middle lines push the start
    // text to 3 + 12. The failures are x.txt, counted once although it is named twice, and the
    // folder. The failure of y.txt is dropped because its row shows it copied, and old.txt belongs
    // to the earlier cut-short task.
    QTest::newRow("a failed task")
        << QStringList{Disk(1, "1234ABCD"), Task(1, t1, "1234ABCD", "/d"), File(1, "/", "y.txt", 5)}
        << failedLog << QStringList{t1 + "|0001|/d|1/1|5|2|3-15"};

    // Versions kept: the older row stays with its task. Not kept: the newer
    // copy took the place of the older one's row.
    QTest::newRow("versions kept")
        << QStringList{Disk(1, "1234ABCD"), Task(1, t1, "1234ABCD", "/d"),
                       File(1, "/", "a.txt", 100), Task(2, t2, "1234ABCD", "/d"),
                       File(2, "/", "a.txt", 150)}
        << TaskLines(t1, 1) + TaskLines(t2, 1)
        << QStringList{t2 + "|0001|/d|1/1|150|0|8-14", t1 + "|0001|/d|1/1|100|0|0-6"};
    // The log says 2 were copied at t1, but only b.txt's row is left, so the entry shows 1/2 and 7
    // bytes.
    QTest::newRow("rows replaced")
        << QStringList{Disk(1, "1234ABCD"), Task(1, t1, "1234ABCD", "/d"), File(1, "/", "b.txt", 7),
                       Task(2, t2, "1234ABCD", "/d"), File(2, "/", "a.txt", 150)}
        << TaskLines(t1, 2) + TaskLines(t2, 1)
        << QStringList{t2 + "|0001|/d|1/1|150|0|8-14", t1 + "|0001|/d|1/2|7|0|0-6"};

    // The exact start decides over the local text (the clock was put back
    // between the two tasks); held rows still count.
    QTest::newRow("exact start, held rows")
        << QStringList{Disk(1, "1234ABCD"),
                       Task(1, t2, "1234ABCD", "/d"),
                       Task(2, t1, "1234ABCD", "/d"),
                       "INSERT INTO TaskDetail(TaskID,BackupTimeNs) VALUES(1,1000)",
                       "INSERT INTO TaskDetail(TaskID,BackupTimeNs) VALUES(2,2000)",
                       "INSERT INTO HeldCopy(ID,TaskNumber,FileName,RelativePath,FileSize,FileTime)"
                       " VALUES(9,1,'h','/','0000000000000003','2024-01-02 03:04:05')"}
        << QStringList{}
        << QStringList{t1 + "|0001|/d|0/-1|0|0|-1--1", t2 + "|0001|/d|1/-1|3|0|-1--1"};
}

void TestTaskHistory::readsEveryTask() {
    QFETCH(QStringList, statements);
    QFETCH(QStringList, log);
    QFETCH(QStringList, expected);
    test::PreparedCatalogue catalogue;
    Run(statements);

    const std::optional<QList<TaskHistoryEntry>> history =
        ReadTaskHistory(CatalogueConnectionString(), log);
    // An empty optional would mean the catalogue could not be read.
    QVERIFY(history);
    QStringList described;
    for (const TaskHistoryEntry& task : *history)
        described.append(Describe(task));
    QCOMPARE(described, expected);
}

void TestTaskHistory::manyTasksTakeNoMoreStatements() {
    test::PreparedCatalogue catalogue;
    Run({Disk(1, "1234ABCD"), Task(1, "2020-01-01 00:00:00", "1234ABCD", "/d"),
         File(1, "/", "a", 1)});
    // Reset after the inserts, so only the statements of the read itself are counted.
    g_statements = 0;
    QVERIFY(ReadTaskHistory(CatalogueConnectionString(), {}));
    const int forOne = g_statements;
    QVERIFY(forOne > 0);

    // 3000 more tasks of two files each, and a log that names them all.
    QStringList values;
    // Task i starts 60*i seconds after this UTC instant. For i = 3001 that is 180060 s, or 2 days,
    // 2 h and 1 min, which gives the newest start of 2021-01-03 02:01:00.
    const QDateTime first(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 2; i <= 3001; ++i)
        values.append(QString("(%1,'%2','1234ABCD','/d','/t')")
                          .arg(i)
                          .arg(first.addSecs(60 * i).toString("yyyy-MM-dd HH:mm:ss")));
    // One multi-row insert of tasks, then two INSERT ... SELECT that give each new task the files
    // f and g of 2 bytes each, 4 bytes a task.
    Run({"INSERT INTO TaskLog(TaskNumber,BackupTime,DiskVol,SourDir,DestDir) VALUES" +
             values.join(","),
         "INSERT INTO BackupLog(TaskNumber,FileName,RelativePath,FileSize,FileTime) SELECT "
         "TaskNumber, 'f', '/', '0000000000000002', '2024-01-02 03:04:05' FROM TaskLog "
         "WHERE TaskNumber>1",
         "INSERT INTO BackupLog(TaskNumber,FileName,RelativePath,FileSize,FileTime) SELECT "
         "TaskNumber, 'g', '/', '0000000000000002', '2024-01-02 03:04:05' FROM TaskLog "
         "WHERE TaskNumber>1"});
    QStringList log;
    // Each block has 9 lines with its one failure line. The newest task is the 3000th block, so it
    // starts at 2999*9 and its start text sits 7 lines later.
    for (const QString& start : test::Column(CatalogueConnectionString(),
                                             "SELECT BackupTime FROM TaskLog WHERE TaskNumber>1"))
        log += TaskLines(start, 2, {"备份 失败 /d/x"});
    g_statements = 0;
    const std::optional<QList<TaskHistoryEntry>> history =
        ReadTaskHistory(CatalogueConnectionString(), log);
    // The count matches the one-task read, so the read runs a fixed number of statements whatever
    // the number of tasks or log lines.
    QCOMPARE(g_statements.load(), forOne);
    QVERIFY(history);
    QCOMPARE(history->size(), 3001);
    QCOMPARE(Describe(history->first()), "2021-01-03 02:01:00|0001|/d|2/2|4|1|" +
                                             QString("%1-%2").arg(2999 * 9).arg(2999 * 9 + 7));
    // The seeded 2020 task is oldest, and with no lines in the log its copied count and line range
    // are -1.
    QCOMPARE(Describe(history->last()), "2020-01-01 00:00:00|0001|/d|1/-1|1|0|-1--1");
}

void TestTaskHistory::unreadableCatalogue() {
    test::PreparedCatalogue catalogue;
    // Without BackupLog the read fails instead of returning a partial history, and the failure is
    // logged with the table's name.
    Run({"DROP TABLE BackupLog"});
    QVERIFY(!ReadTaskHistory(CatalogueConnectionString(), {}));
    QVERIFY(catalogue.DebugLog().contains("BackupLog"));
}

// Two real backups: the history finds each in the catalogue and in the work
// log the engine wrote.
void TestTaskHistory::realBackupsReadBack() {
    BENCH_ON_VOLUME(setup, test::TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    test::WriteFile(bench.source + "/a.txt", 100, 'a');
    test::WriteFile(bench.source + "/sub/b.txt", 50, 'b');
    bench.Target(volume->mountPoint() + "/backup/");
    const QDateTime first = bench.Run();
    test::WriteFile(bench.source + "/a.txt", 300, 'c');
    test::SetMtime(bench.source + "/a.txt", QDateTime::currentDateTime().addDays(-1));
    // The second run copies only the changed a.txt, so the newest entry has 1 file of 300 bytes.
    // The oldest still reports the 2 copies it made at the time.
    const QDateTime second = bench.Run(2);

    const QStringList log = ReadWorkLogLines();
    const std::optional<QList<TaskHistoryEntry>> history =
        ReadTaskHistory(CatalogueConnectionString(), log);
    QVERIFY(history);
    QCOMPARE(history->size(), 2);
    const TaskHistoryEntry& newest = history->at(0);
    const TaskHistoryEntry& oldest = history->at(1);
    QCOMPARE(newest.startText, second.toString("yyyy-MM-dd HH:mm:ss"));
    QCOMPARE(oldest.startText, first.toString("yyyy-MM-dd HH:mm:ss"));
    QCOMPARE(newest.disks, QStringList{"0001"});
    QCOMPARE(newest.sourceFolders, QStringList{bench.source});
    QCOMPARE(newest.files, 1);
    QCOMPARE(newest.bytes, 300);
    QCOMPARE(newest.copiedAtTheTime, 1);
    QCOMPARE(oldest.copiedAtTheTime, 2);
    QCOMPARE(oldest.failures + newest.failures, 0);
    // Each opens at its own first pass and ends at its own start time.
    for (const TaskHistoryEntry& task : *history) {
        QVERIFY(task.logFirstLine >= 0);
        QVERIFY2(log.at(task.logFirstLine).endsWith("  文件备份开始"),
                 qPrintable(log.at(task.logFirstLine)));
        QCOMPARE(log.at(task.logLastLine), task.startText);
    }
    // The older task's block ends before the newer one's begins, so the blocks do not overlap.
    QVERIFY(oldest.logLastLine < newest.logFirstLine);
}

QTEST_GUILESS_MAIN(TestTaskHistory)
#include "tst_taskhistory.moc"
