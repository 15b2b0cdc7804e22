/*
 * Tests the start-up step that turns a catalogue of the older layout into the current one. In the
 * older layout BackupLog holds one row per copied file with its full source folder and copy path;
 * in the current layout TaskLog holds numbered tasks and BackupLog holds each file's task number
 * and path relative to the task's folder. The helpers build an older catalogue from pipe-separated
 * rows (MakeOlderCatalogue through OlderStatements and OlderRow), run one start (Prepare), and
 * read query results back as pipe-joined strings (Rows) for comparison. The cases cover how rows
 * group into tasks, keeping the old file under a new name, a second start that changes nothing,
 * finishing interrupted runs, and a disk that fills part-way.
 */
#include "CatalogueFixture.h"
#include "StaleLog.h"
#include "TestFolder.h"
#include "TestVolumes.h"
#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueMigration.h"
#include "catalogue/CataloguePassword.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/CatalogueStore.h"
#include "catalogue/ConnectionString.h"
#include "catalogue/PathPrefixTree.h"
#include "catalogue/SqlQuoting.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/statvfs.h>

using namespace quorvel;

namespace {

// Older BackupLog layout: FilePath is the source folder with its trailing separator, DestFile is
// the full path of the copy, and there is neither a task number nor a relative path.
const QString kOlderBackupLog =
    "CREATE TABLE BackupLog([ID] AUTOINCREMENT,[BackupTime] date,[FileName] Memo,[FilePath] "
    "Memo,[FileSize] text(16),[FileTime] date,[DestFile] Memo,[Vol] text(8))";

// Entries 2 and 3 of the current creation list are reused as they are, so
// CatalogueCreationStatements must have at least four entries; every older catalogue here gets
// DiskInfo rows, and SystemInfo rows are added only when withSystemInfo is true.
QStringList OlderStatements(bool withSystemInfo) {
    const QStringList current = CatalogueCreationStatements();
    QStringList statements{kOlderBackupLog, current[2]};
    if (withSystemInfo)
        statements.append(current[3]);
    return statements;
}

// The text is quoted through QuoteSqlText, so values with an apostrophe, such as E:\it's\, go in
// as a single SQL string.
QString Literal(const QString& text) {
    return "'" + QuoteSqlText(text) + "'";
}

// "time|FilePath|FileName|DestFile|Vol" as a row of the older BackupLog.
QString OlderRow(const QString& row) {
    // The row text lists FilePath before FileName, but the INSERT names FileName first, hence f[2]
    // then f[1]; FileSize and FileTime get fixed values because no check here reads them.
    const QStringList f = row.split('|');
    return "INSERT INTO BackupLog (BackupTime,FileName,FilePath,FileSize,FileTime,DestFile,Vol) "
           "VALUES (" +
           Literal(f[0]) + "," + Literal(f[2]) + "," + Literal(f[1]) +
           ",'0000000000000010','2019-12-31 23:59:59'," + Literal(f[3]) + "," + Literal(f[4]) + ")";
}

// The file is always named qvdb.mdb, the name the start looks for; the extra statements in more
// run after the BackupLog rows.
QString MakeOlderCatalogue(const QStringList& rows, bool withSystemInfo,
                           const QStringList& more = {}) {
    QStringList statements = OlderStatements(withSystemInfo);
    for (const QString& row : rows)
        statements.append(OlderRow(row));
    return test::MakeCatalogue("qvdb.mdb", statements + more);
}

// Every row of a SELECT, its columns joined by "|".
QStringList Rows(const QString& connectionString, const QString& sql) {
    // The column count is read from FieldNames for each row, and an empty field leaves two bars
    // side by side, e.g. "1|lonely|" for an empty RelativePath.
    CatalogueQuery query(connectionString);
    query.SetSql(sql);
    query.Open();
    QStringList rows;
    for (query.First(); !query.Eof(); query.Next()) {
        QStringList fields;
        for (int i = 0; i < query.FieldNames().size(); ++i)
            fields.append(query.FieldAsString(i));
        rows.append(fields.join('|'));
    }
    return rows;
}

// One program start: the catalogue file is registered under its data source name before
// PrepareCatalogue runs, the same order the password test uses.
void Prepare() {
    RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
    PrepareCatalogue();
}

// Hidden files are listed too, so stray logs or scratch files show up in comparisons; names come
// back sorted, so expected lists must be sorted the same way.
QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Connection string for one named file, such as the set-aside old catalogue, rather than for the
// registered catalogue.
QString FileCs(const QString& path) {
    return FileConnectionString(path, CataloguePassword());
}

// The program folder moved to another place for one test.
struct ProgramFolderAt {
    // The folder is created before it is made the program folder, and the earlier folder is kept
    // so the destructor can restore it even when a check returns early.
    explicit ProgramFolderAt(const QString& folder) : previous(ProgramFolder()) {
        QDir().mkpath(folder);
        SetProgramFolder(folder);
    }
    ~ProgramFolderAt() { SetProgramFolder(previous); }
    QString previous;
};

// Expected task rows read as TaskNumber|BackupTime|DiskVol|SourDir|DestDir.
const QString kTasks = "SELECT TaskNumber,BackupTime,DiskVol,SourDir,DestDir FROM TaskLog "
                       "ORDER BY TaskNumber";
// Expected file rows follow ID order and read as TaskNumber|FileName|RelativePath.
const QString kFiles = "SELECT TaskNumber,FileName,RelativePath FROM BackupLog ORDER BY ID";

} // namespace

class TestCatalogueMigration : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordsBecomeTasks_data();
    void recordsBecomeTasks();
    void startUpConvertsOnceAndKeepsTheOldFile_data();
    void startUpConvertsOnceAndKeepsTheOldFile();
    void otherCataloguesAreNotWrittenTo();
    void interruptedMigrationIsFinished_data();
    void interruptedMigrationIsFinished();
    void failureHalfWayLosesNothing();
};

// Each case gives older rows in table order and the tasks and file rows expected after migration;
// together they fix the rules of grouping: a task covers a run of rows on one drive or top folder,
// one volume and one target folder, tasks are numbered in order of BackupTime, SourDir loses its
// trailing separator, and DestDir is DestFile up to the BackupDisk part.
void TestCatalogueMigration::recordsBecomeTasks_data() {
    QTest::addColumn<QStringList>("old");   // time|FilePath|FileName|DestFile|Vol, in table order
    QTest::addColumn<QStringList>("tasks"); // TaskNumber|BackupTime|DiskVol|SourDir|DestDir
    QTest::addColumn<QStringList>("files"); // TaskNumber|FileName|RelativePath

    const QString t = "2020-05-01 10:00:00";
    QTest::newRow("one folder tree with a sub-folder")
        << QStringList{t + R"(|C:\Data\|a.txt|E:\Backup\BackupDiskC\Data\a.txt|1A2B3C4D)",
                       t + R"(|C:\Data\Sub\|b.txt|E:\Backup\BackupDiskC\Data\Sub\b.txt|1A2B3C4D)"}
        << QStringList{"1|" + t + R"(|1A2B3C4D|C:\Data|E:\Backup\)"}
        << QStringList{R"(1|a.txt|\)", R"(1|b.txt|\Sub\)"};
    // Drives C, D, C in table order give three tasks, not two: a return to an earlier drive starts
    // a new task.
    QTest::newRow("two drives alternating")
        << QStringList{t + R"(|C:\Docs\|x.txt|E:\B\BackupDiskC\Docs\x.txt|11111111)",
                       t + R"(|D:\Pics\|y.jpg|E:\B\BackupDiskD\Pics\y.jpg|11111111)",
                       t + R"(|C:\Docs\|z.txt|E:\B\BackupDiskC\Docs\z.txt|11111111)"}
        << QStringList{"1|" + t + R"(|11111111|C:\Docs|E:\B\)",
                       "2|" + t + R"(|11111111|D:\Pics|E:\B\)",
                       "3|" + t + R"(|11111111|C:\Docs|E:\B\)"}
        << QStringList{R"(1|x.txt|\)", R"(2|y.jpg|\)", R"(3|z.txt|\)"};
    const QString t1 = "2021-01-01 08:00:00";
    const QString t2 = "2021-02-01 08:00:00";
    QTest::newRow("task numbers grow with time; a drive root")
        << QStringList{t2 + R"(|C:\W\|new.txt|F:\Q\BackupDiskC\W\new.txt|22222222)",
                       t1 + R"(|C:\W\|old.txt|F:\Q\BackupDiskC\W\old.txt|22222222)",
                       t1 + R"(|D:\|root.txt|F:\Q\BackupDiskD\root.txt|22222222)"}
        << QStringList{"1|" + t1 + R"(|22222222|C:\W|F:\Q\)", "2|" + t1 + R"(|22222222|D:|F:\Q\)",
                       "3|" + t2 + R"(|22222222|C:\W|F:\Q\)"}
        << QStringList{R"(1|old.txt|\)", R"(2|root.txt|\)", R"(3|new.txt|\)"};
    // Drive, folder and target are the same, but volumes AAAA0001 and AAAA0002 differ, so each row
    // gets its own task.
    QTest::newRow("another disk under the same target folder")
        << QStringList{t + R"(|C:\D\|a.txt|E:\K\BackupDiskC\D\a.txt|AAAA0001)",
                       t + R"(|C:\D\|b.txt|E:\K\BackupDiskC\D\b.txt|AAAA0002)"}
        << QStringList{"1|" + t + R"(|AAAA0001|C:\D|E:\K\)", "2|" + t + R"(|AAAA0002|C:\D|E:\K\)"}
        << QStringList{R"(1|a.txt|\)", R"(2|b.txt|\)"};
    // The second row has an empty FilePath; it stays in task 1 with an empty RelativePath, and the
    // test expects a log line naming it.
    QTest::newRow("a row without a source folder joins the last task")
        << QStringList{t + R"(|C:\D\|a.txt|E:\K\BackupDiskC\D\a.txt|AAAA0001)",
                       t + "||lonely|lonely|AAAA0001"}
        << QStringList{"1|" + t + R"(|AAAA0001|C:\D|E:\K\)"}
        << QStringList{R"(1|a.txt|\)", "1|lonely|"};
    // Linux rows use '/' and a BackupDisk part with no drive letter, so DestDir is /mnt/b/backup/.
    QTest::newRow("Linux folder tree")
        << QStringList{t + "|/home/u/Data/|a.txt|/mnt/b/backup/BackupDisk/home/u/Data/"
                           "a.txt|3C3C3C3C",
                       t + "|/home/u/Data/Sub/|b.txt|/mnt/b/backup/BackupDisk/home/u/Data/Sub/"
                           "b.txt|3C3C3C3C"}
        << QStringList{"1|" + t + "|3C3C3C3C|/home/u/Data|/mnt/b/backup/"}
        << QStringList{"1|a.txt|/", "1|b.txt|/Sub/"};
    // Top folders take the place of drives; "/srv/x" occurs inside the
    // other folder's paths without being their folder.
    QTest::newRow("Linux top folders alternating")
        << QStringList{t + "|/home/u/srv/x/|a.txt|/mnt/b/BackupDisk/home/u/srv/x/a.txt|3C3C3C3C",
                       t + "|/srv/x/|b.txt|/mnt/b/BackupDisk/srv/x/b.txt|3C3C3C3C",
                       t + "|/home/u/srv/x/|c.txt|/mnt/b/BackupDisk/home/u/srv/x/c.txt|3C3C3C3C"}
        << QStringList{"1|" + t + "|3C3C3C3C|/home/u/srv/x|/mnt/b/",
                       "2|" + t + "|3C3C3C3C|/srv/x|/mnt/b/",
                       "3|" + t + "|3C3C3C3C|/home/u/srv/x|/mnt/b/"}
        << QStringList{"1|a.txt|/", "2|b.txt|/", "3|c.txt|/"};
    // A file in "/" gives an empty SourDir and RelativePath "/", so "" + "/" + "top.txt" is again
    // its old path; /etc/x is another top folder and so task 2.
    QTest::newRow("Linux file directly in the root")
        << QStringList{t + "|/|top.txt|/mnt/b/BackupDisk/top.txt|3C3C3C3C",
                       t + "|/etc/x/|y.conf|/mnt/b/BackupDisk/etc/x/y.conf|3C3C3C3C"}
        << QStringList{"1|" + t + "|3C3C3C3C||/mnt/b/", "2|" + t + "|3C3C3C3C|/etc/x|/mnt/b/"}
        << QStringList{"1|top.txt|/", "2|y.conf|/"};
}

// Beyond the expected rows, every migrated row is checked against the old data through a join of
// BackupLog and TaskLog, and the log is checked for the message about a row without a source
// folder.
void TestCatalogueMigration::recordsBecomeTasks() {
    QFETCH(QStringList, old);
    QFETCH(QStringList, tasks);
    QFETCH(QStringList, files);
    test::TestProgramFolder folder;
    MakeOlderCatalogue(old, true);
    Prepare();

    const QString cs = CatalogueConnectionString();
    QVERIFY(IsCurrentCatalogue(cs));
    QCOMPARE(Rows(cs, kTasks), tasks);
    QCOMPARE(Rows(cs, kFiles), files);

    // Folder + relative path + name is the old full path, and the target
    // folder + its backup-disk form is where the old row says the copy is.
    QSet<QString> fullPaths, copies;
    for (const QString& row : old) {
        const QStringList f = row.split('|');
        fullPaths.insert(f[1] + f[2]);
        copies.insert(f[3]);
    }
    for (const QString& row :
         Rows(cs, "SELECT TaskLog.SourDir+BackupLog.RelativePath+BackupLog.FileName, "
                  "TaskLog.DestDir, BackupLog.RelativePath FROM BackupLog INNER JOIN TaskLog ON "
                  "BackupLog.TaskNumber = TaskLog.TaskNumber")) {
        const QStringList f = row.split('|');
        // Only a row without a source folder gets an empty RelativePath; its joined path would be
        // just the file name, which no old full path matches.
        if (f[2].isEmpty())
            continue; // a row without a source folder
        QVERIFY2(fullPaths.contains(f[0]), qPrintable(f[0]));
        QVERIFY2(copies.contains(f[1] + BackupDiskPathOf(f[0], SeparatorOfPath(f[0]))),
                 qPrintable(row));
    }
    // The message must be in the log exactly when the case expects the "1|lonely|" row.
    const QString log = QString::fromUtf8(test::ReadAll(folder.file("QuorvelDebug.log")));
    QCOMPARE(log.contains("本条数据有问题：lonely"), files.contains("1|lonely|"));
}

// The second case also leaves out SystemInfo and puts an existing qvdb_v21.mdb in place, so the
// old file has to be set aside under another name.
void TestCatalogueMigration::startUpConvertsOnceAndKeepsTheOldFile_data() {
    QTest::addColumn<bool>("withSystemInfo");
    QTest::addColumn<bool>("earlierMigrated");
    QTest::newRow("with SystemInfo") << true << false;
    QTest::newRow("without SystemInfo, an earlier qvdb_v21.mdb") << false << true;
}

// Checks that one start converts the file, keeps the old file compacted and encrypted under a new
// name, copies DiskInfo and SystemInfo, and that a second start leaves every file as it was.
void TestCatalogueMigration::startUpConvertsOnceAndKeepsTheOldFile() {
    QFETCH(bool, withSystemInfo);
    QFETCH(bool, earlierMigrated);
    test::TestProgramFolder folder;
    const QString t = "2020-05-01 10:00:00";
    // DiskInfo rows as
    // DiskMarkSN|DiskVol|BeginBackupTime|EndBackupTime|BackupFileNumber|AllFileSize|DiskSize|DiskUseSize;
    // rows 1 and 3 share volume 11111111.
    const QStringList disks{"1|11111111|2020-01-01 00:00:00|2020-02-01 00:00:00|5|0000000000000100|"
                            "0000000100000000|0000000000100000",
                            "2|22222222|2020-03-01 00:00:00|2020-03-01 00:00:00|0|0000000000000000|"
                            "0000000200000000|0000000000000000",
                            "3|11111111|2020-04-01 00:00:00|2020-05-01 10:00:00|7|0000000000000200|"
                            "0000000100000000|0000000000200000"};
    QStringList more;
    for (const QString& disk : disks) {
        const QStringList f = disk.split('|');
        more.append("INSERT INTO DiskInfo (DiskMarkSN,DiskVol,BeginBackupTime,EndBackupTime,"
                    "BackupFileNumber,AllFileSize,DiskSize,DiskUseSize) VALUES (" +
                    f[0] + ",'" + f[1] + "','" + f[2] + "','" + f[3] + "'," + f[4] + ",'" + f[5] +
                    "','" + f[6] + "','" + f[7] + "')");
    }
    // Values with an apostrophe and a backtick, written as name|value; section(1) keeps the whole
    // value even if it contained more bars.
    const QStringList settings{R"(asDestinationDirectory|E:\it's\)",
                               "isTop|AQAAAA==", "anything else|kept`too"};
    if (withSystemInfo)
        for (const QString& setting : settings)
            more.append("INSERT INTO SystemInfo (InfoName,InfoValue) VALUES (" +
                        Literal(setting.section('|', 0, 0)) + "," +
                        Literal(setting.section('|', 1)) + ")");
    MakeOlderCatalogue({t + R"(|C:\Data\|a.txt|E:\Backup\BackupDiskC\Data\a.txt|11111111)",
                        t + R"(|C:\Data\Sub\|b.txt|E:\Backup\BackupDiskC\Data\Sub\b.txt|11111111)"},
                       withSystemInfo, more);
    if (earlierMigrated)
        test::WriteAll(folder.file("qvdb_v21.mdb"), "an earlier migrated catalogue");
    // An existing qvdb_v21.mdb is not overwritten; the old file goes to qvdb_v21(2).mdb instead.
    const QString aside = earlierMigrated ? "qvdb_v21(2).mdb" : "qvdb_v21.mdb";

    Prepare();

    // The folder must hold only the new catalogue, the set-aside file and any earlier file, sorted
    // as FilesIn returns them.
    QStringList expectedFiles{"qvdb.mdb", aside};
    if (earlierMigrated)
        expectedFiles.append("qvdb_v21.mdb");
    expectedFiles.sort();
    QCOMPARE(FilesIn(folder.path()), expectedFiles); // no log, scratch or half-made file
    if (earlierMigrated)
        QCOMPARE(test::ReadAll(folder.file("qvdb_v21.mdb")),
                 QByteArray("an earlier migrated catalogue"));
    const QString cs = CatalogueConnectionString();
    QVERIFY(IsCurrentCatalogue(cs));
    // The new catalogue is readable and writable by its owner only.
    QCOMPARE(FileMode(folder.file("qvdb.mdb")), 0600);
    QCOMPARE(Rows(cs, "SELECT DiskMarkSN,DiskVol,BeginBackupTime,EndBackupTime,BackupFileNumber,"
                      "AllFileSize,DiskSize,DiskUseSize FROM DiskInfo ORDER BY DiskMarkSN"),
             disks.mid(1)); // a volume listed twice ends with its last row
    // Settings come back in insertion order when the older file had them, and SystemInfo is empty
    // when it did not.
    QCOMPARE(Rows(cs, "SELECT InfoName,InfoValue FROM SystemInfo ORDER BY ID"),
             withSystemInfo ? settings : QStringList());
    QCOMPARE(Rows(cs, kTasks), QStringList{"1|" + t + R"(|11111111|C:\Data|E:\Backup\)"});
    QCOMPARE(Rows(cs, kFiles), (QStringList{R"(1|a.txt|\)", R"(1|b.txt|\Sub\)"}));

    // The old file is kept, compacted and still encrypted, with the
    // SystemInfo table it was given.
    const QString oldCs = FileCs(folder.file(aside));
    // The set-aside file opens with the same password, its tables equal the older layout, and it
    // still has both BackupLog rows.
    const CatalogueLayout oldLayout = ReadCatalogueLayout(oldCs);
    QVERIFY(oldLayout.opened);
    QCOMPARE(oldLayout.tables, OlderCatalogueLayout());
    QCOMPARE(test::Column(oldCs, "SELECT COUNT(*) FROM BackupLog"), QStringList{"2"});
    // A plain SQLite file begins with the header "SQLite format 3"; an encrypted one does not.
    QVERIFY(!test::ReadAll(folder.file(aside)).startsWith("SQLite format 3"));

    // The next start finds a current catalogue and changes nothing.
    const QByteArray converted = test::ReadAll(folder.file("qvdb.mdb"));
    const QDateTime modified = QFileInfo(folder.file("qvdb.mdb")).lastModified();
    Prepare();
    QCOMPARE(FilesIn(folder.path()), expectedFiles);
    QCOMPARE(test::ReadAll(folder.file("qvdb.mdb")), converted);
    QCOMPARE(QFileInfo(folder.file("qvdb.mdb")).lastModified(), modified);
}

// Only a catalogue of the older kind is given a SystemInfo table; any other
// file is set aside exactly as it was.
void TestCatalogueMigration::otherCataloguesAreNotWrittenTo() {
    // The older BackupLog plus an unknown table Foo is not taken as an older catalogue.
    test::TestProgramFolder folder;
    test::MakeCatalogue("qvdb.mdb", {kOlderBackupLog, "CREATE TABLE Foo([ID] AUTOINCREMENT)"});
    Prepare();
    // The file is set aside as qvdb_other.mdb, and qvdb.mdb exists again after the start.
    QCOMPARE(FilesIn(folder.path()), (QStringList{"qvdb.mdb", "qvdb_other.mdb"}));
    const CatalogueLayout aside = ReadCatalogueLayout(FileCs(folder.file("qvdb_other.mdb")));
    // Only its own two tables remain, with no SystemInfo added.
    QCOMPARE(aside.tables.keys(), (QStringList{"BackupLog", "Foo"}));
}

// Each state names how the files were left when an earlier start stopped; the checks afterwards
// are the same for all.
void TestCatalogueMigration::interruptedMigrationIsFinished_data() {
    QTest::addColumn<QString>("state");
    // The conversion was complete; the start ended before the old file was
    // set aside, or between that and the rename of the new one (a rename
    // that failed).
    QTest::newRow("before the old file was set aside") << "converted, old in place";
    QTest::newRow("after the old file was set aside") << "converted, old set aside";
    QTest::newRow("after the old file was set aside without its log")
        << "converted, old set aside, its log left";
    // An earlier attempt stopped half-way, leaving its file and its log.
    QTest::newRow("half-made file with its log") << "half-made";
}

// A complete conversion left in tmp_qvdb.mdb must be reused (its probe row survives), a half-made
// one must be thrown away and made again (no probe), and in every state the end is one current
// qvdb.mdb beside the old qvdb_v21.mdb.
void TestCatalogueMigration::interruptedMigrationIsFinished() {
    QFETCH(QString, state);
    test::TestProgramFolder folder;
    const QString t = "2020-05-01 10:00:00";
    const QStringList old{
        t + R"(|C:\Data\|a.txt|E:\Backup\BackupDiskC\Data\a.txt|11111111)",
        t + R"(|C:\Data\Sub\|b.txt|E:\Backup\BackupDiskC\Data\Sub\b.txt|11111111)"};
    MakeOlderCatalogue(old, true);
    const QString tmp = folder.file("tmp_qvdb.mdb");
    if (state == "half-made") {
        // The half-made file has the current layout with a stray task 99, and its stale
        // write-ahead log adds task 98; neither may reach the final catalogue.
        test::MakeCatalogue("tmp_qvdb.mdb", CatalogueCreationStatements() +
                                                QStringList{"INSERT INTO TaskLog (TaskNumber) "
                                                            "VALUES (99)"});
        QVERIFY(test::LeaveStaleWriteAheadLog(tmp, CataloguePassword(),
                                              "INSERT INTO TaskLog (TaskNumber) VALUES (98);"));
    } else {
        // Run a whole migration, then put the files back as the interrupted
        // start left them, the new file marked by a row of its own.
        Prepare();
        CatalogueQuery query(CatalogueConnectionString());
        // The probe row marks this converted file so the final check can tell it was reused rather
        // than made again.
        query.SetSql("INSERT INTO SystemInfo (InfoName,InfoValue) VALUES ('probe','converted')");
        query.ExecSql();
        // The connection is released before the file is renamed beneath it.
        query.Release();
        // The converted file goes back to the scratch name tmp_qvdb.mdb.
        QVERIFY(QFile::rename(folder.file("qvdb.mdb"), tmp));
        // Here the old file is moved back to qvdb.mdb, as before it was set aside.
        if (state == "converted, old in place")
            QVERIFY(QFile::rename(folder.file("qvdb_v21.mdb"), folder.file("qvdb.mdb")));
        // A stale log for the old file, holding probe 'old', is renamed to qvdb.mdb-wal as if the
        // old file had been moved without its log; the probe check expecting only 'converted' and
        // the final listing show it was neither applied to the new file nor left behind.
        if (state.endsWith("its log left")) {
            QVERIFY(test::LeaveStaleWriteAheadLog(
                folder.file("qvdb_v21.mdb"), CataloguePassword(),
                "INSERT INTO SystemInfo (InfoName,InfoValue) VALUES ('probe','old');"));
            QVERIFY(QFile::rename(folder.file("qvdb_v21.mdb-wal"), folder.file("qvdb.mdb-wal")));
        }
    }

    Prepare();

    const QString cs = CatalogueConnectionString();
    QVERIFY(IsCurrentCatalogue(cs));
    QCOMPARE(Rows(cs, kTasks), QStringList{"1|" + t + R"(|11111111|C:\Data|E:\Backup\)"});
    QCOMPARE(Rows(cs, kFiles), (QStringList{R"(1|a.txt|\)", R"(1|b.txt|\Sub\)"}));
    // A complete conversion is used as it is, never made again.
    QCOMPARE(test::Column(cs, "SELECT InfoValue FROM SystemInfo WHERE InfoName='probe'"),
             state == "half-made" ? QStringList() : QStringList{"converted"});
    // The old file still holds both BackupLog rows in every state.
    QCOMPARE(test::Column(FileCs(folder.file("qvdb_v21.mdb")), "SELECT COUNT(*) FROM BackupLog"),
             QStringList{"2"});
    // No scratch file or log is left over.
    QCOMPARE(FilesIn(folder.path()), (QStringList{"qvdb.mdb", "qvdb_v21.mdb"}));
}

// The program folder on a small RAM disk that fills up while the records are
// converted: the start fails, and the next one (with room) converts it all.
void TestCatalogueMigration::failureHalfWayLosesNothing() {
    // The test needs a tmpfs volume that can be filled on purpose.
    REQUIRE_VOLUME(test::TestVolume::Kind::Tmpfs);
    auto volume = test::TestVolume::Tmpfs(4);
    QVERIFY(volume);
    const QString home = volume->mountPoint() + "/qv/";
    // The program folder is qv/ on that volume for this test only.
    ProgramFolderAt at(home);

    QStringList old;
    const int count = 1500;
    // 1500 rows spread over 37 folders and three months (i % 3 gives 2020-01, -02 and -03), so the
    // expected result is three tasks, one per BackupTime, each with the common folder
    // C:\Projects\Quarterly reports 2019.
    for (int i = 0; i < count; ++i) {
        const QString folderPath =
            QString(R"(C:\Projects\Quarterly reports 2019\Department %1\)").arg(i % 37);
        const QString name = QString("file %1 with a fairly long name.docx").arg(i);
        old.append(QString("2020-0%1-01 10:00:00|").arg(1 + i % 3) + folderPath + "|" + name +
                   R"(|E:\Backup\BackupDisk)" + BackupDiskPathOf(folderPath + name, '\\').mid(10) +
                   "|11111111");
    }
    MakeOlderCatalogue(old, true);

    // Leave room for the logs and the start of the new file, not for all of it.
    struct statvfs fs {};
    // Free space for unprivileged writes is f_bavail blocks of f_frsize bytes; the filler takes
    // all of it but 200 KiB.
    QVERIFY(::statvfs(home.toUtf8().constData(), &fs) == 0);
    const qint64 room = qint64(fs.f_bavail) * qint64(fs.f_frsize);
    const QString filler = volume->mountPoint() + "/filler";
    test::WriteAll(filler, QByteArray(room - 200 * 1024, 'x'));

    // Two failing starts in a row show that the first failure left nothing that changes what the
    // next start sees.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            Prepare();
            QFAIL("the conversion did not fail");
        } catch (const CatalogueError& error) {
            // The error message must contain the disk-full text.
            QVERIFY2(error.message().contains("磁盘已满"), qPrintable(error.message()));
        }
        // The old file is still the catalogue, whole; nothing half-made is left.
        QCOMPARE(FilesIn(home), QStringList{"qvdb.mdb"});
        // After each failure the file under the catalogue name is still the older kind, with all
        // 1500 rows.
        QVERIFY(IsOlderCatalogue(CatalogueConnectionString()));
        QCOMPARE(test::Column(CatalogueConnectionString(), "SELECT COUNT(*) FROM BackupLog"),
                 QStringList{QString::number(count)});
    }

    // With the filler gone there is room, and one more start converts all rows and sets the old
    // file aside as qvdb_v21.mdb.
    QVERIFY(QFile::remove(filler));
    Prepare();
    QCOMPARE(FilesIn(home), (QStringList{"qvdb.mdb", "qvdb_v21.mdb"}));
    const QString cs = CatalogueConnectionString();
    QCOMPARE(test::Column(cs, "SELECT COUNT(*) FROM BackupLog"),
             QStringList{QString::number(count)});
    QCOMPARE(Rows(cs, "SELECT TaskNumber,SourDir,DestDir FROM TaskLog ORDER BY TaskNumber"),
             (QStringList{R"(1|C:\Projects\Quarterly reports 2019|E:\Backup\)",
                          R"(2|C:\Projects\Quarterly reports 2019|E:\Backup\)",
                          R"(3|C:\Projects\Quarterly reports 2019|E:\Backup\)"}));
}

QTEST_GUILESS_MAIN(TestCatalogueMigration)
#include "tst_cataloguemigration.moc"
