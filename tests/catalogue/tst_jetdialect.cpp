/*
 * Tests how Jet-style SQL is turned into SQLite, and how queries behave when run through it on a
 * real catalogue. Translation rows compare TranslateJetSql output with the expected text. The
 * other cases build a catalogue from the creation statements, run statements through
 * CatalogueQuery and read the fields back. Catalogue times are checked as wall-clock text through
 * parsing, formatting and CDate, including times a time zone skips or repeats. Failing statements
 * must raise CatalogueError with Chinese wording and never the engine's English sentences.
 */
#include "CatalogueFixture.h"
#include "ScopedEnv.h"
#include "TestFolder.h"
#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/CatalogueTime.h"
#include "catalogue/JetDialect.h"
#include "platform/PathCodec.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <ctime>

using namespace quorvel;

class TestJetDialect : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void translates_data();
    void translates();
    void everyStatementRuns();
    void textsAndDatesReadBackExactly();
    void datesIgnoreTheTimeZone_data();
    void datesIgnoreTheTimeZone();
    void catalogueTimeTexts_data();
    void catalogueTimeTexts();
    void nullAndEmptyResults();
    void selectStarKeepsColumnOrder();
    void failuresRaiseInChinese_data();
    void failuresRaiseInChinese();

private:
    QString catalogue_;
};

void TestJetDialect::translates_data() {
    QTest::addColumn<QString>("jet");
    QTest::addColumn<QString>("sqlite");
    const QStringList creates = CatalogueCreationStatements();
    // AUTOINCREMENT becomes INTEGER PRIMARY KEY AUTOINCREMENT, date and Memo columns gain TEXT,
    // and other types are kept as written.
    QTest::newRow("BackupLog")
        << creates[0]
        << "CREATE TABLE BackupLog([ID] INTEGER PRIMARY KEY AUTOINCREMENT,[TaskNumber] "
           "int,[FileName] Memo TEXT,[RelativePath] Memo TEXT,[FileSize] text(16),[FileTime] date "
           "TEXT)";
    QTest::newRow("TaskLog")
        << creates[1]
        << "CREATE TABLE TaskLog([ID] INTEGER PRIMARY KEY AUTOINCREMENT,[TaskNumber] "
           "int,[BackupTime] date TEXT,[DiskVol] text(8),[SourDir] Memo TEXT,[DestDir] Memo TEXT) ";
    QTest::newRow("DiskInfo")
        << creates[2]
        << "CREATE TABLE DiskInfo([ID] INTEGER PRIMARY KEY AUTOINCREMENT,[DiskMarkSN] "
           "int,[DiskVol] text(8),[BeginBackupTime] date TEXT,[EndBackupTime] date "
           "TEXT,[BackupFileNumber] int,[AllFileSize] text(16),[DiskSize] text(16),[DiskUseSize] "
           "text(16)) ";
    QTest::newRow("SystemInfo")
        << creates[3]
        << "CREATE TABLE SystemInfo([ID] INTEGER PRIMARY KEY AUTOINCREMENT,[InfoName] "
           "text(50),[InfoValue] Memo TEXT) ";
    // Statements with nothing to translate pass through unchanged, trailing spaces included.
    for (const char* same :
         {"SELECT MAX(TaskNumber) FROM TaskLog ", "SELECT MAX(DiskMarkSN) FROM DiskInfo",
          "SELECT InfoValue FROM SystemInfo WHERE InfoName='isTop'",
          "SELECT COUNT(*) FROM SystemInfo WHERE InfoName='isMin'",
          "DELETE FROM SystemInfo WHERE InfoName='asDBKey'", "SELECT * FROM DiskInfo "})
        QTest::newRow(same) << same << same;
    // A '+' inside a quoted literal is text, not concatenation.
    QTest::newRow("plus in a literal stays")
        << "INSERT INTO SystemInfo (InfoName,InfoValue) VALUES ('a+b','c++')"
        << "INSERT INTO SystemInfo (InfoName,InfoValue) VALUES ('a+b','c++')";
    // Only the two '+' outside quotes become '||'; the doubled quote in 'b''+c' is read as an
    // escaped quote, so the literal runs on and its '+' stays.
    QTest::newRow("quoted backquote") << "SELECT 'a'+CHR(96)+'b''+c'"
                                      << "SELECT 'a'||CHR(96)||'b''+c'";
    // Concatenation is translated with or without a space beside the '+', and the spacing stays as
    // written.
    QTest::newRow("joined path")
        << "SELECT TaskLog.SourDir+ BackupLog.RelativePath AS FilePath FROM BackupLog INNER JOIN "
           "TaskLog ON BackupLog.TaskNumber = TaskLog.TaskNumber GROUP BY "
           "TaskLog.SourDir+BackupLog.RelativePath"
        << "SELECT TaskLog.SourDir|| BackupLog.RelativePath AS FilePath FROM BackupLog INNER JOIN "
           "TaskLog ON BackupLog.TaskNumber = TaskLog.TaskNumber GROUP BY "
           "TaskLog.SourDir||BackupLog.RelativePath";
}

void TestJetDialect::translates() {
    QFETCH(QString, jet);
    QFETCH(QString, sqlite);
    QCOMPARE(TranslateJetSql(jet), sqlite);
}

// The statements the system issues so far, run on a real catalogue.
void TestJetDialect::everyStatementRuns() {
    test::TestProgramFolder folder;
    const QString cs = test::MakeCatalogue("c.mdb", CatalogueCreationStatements());
    CatalogueQuery query(cs);
    const QStringList statements = {
        "INSERT INTO TaskLog (TaskNumber,BackupTime,DiskVol,SourDir,DestDir) VALUES "
        "(1,'2024-03-05 07:08:09','1A2B3C4D','/home/u/','/media/u/disk/')",
        "INSERT INTO BackupLog (TaskNumber,FileName,RelativePath,FileSize,FileTime) VALUES "
        "(1,'a.txt','docs/','0000000000000010','2024-03-01 10:00:00')",
        "INSERT INTO DiskInfo (DiskMarkSN,DiskVol,BeginBackupTime,EndBackupTime,BackupFileNumber,"
        "AllFileSize,DiskSize,DiskUseSize) VALUES (1,'1A2B3C4D','2024-03-05 07:08:09','2024-03-05 "
        "07:08:09',0,'0000000000000000','0000000040000000','0000000001000000')",
        "UPDATE DiskInfo SET EndBackupTime='2024-03-06 00:00:00' WHERE DiskVol='1A2B3C4D'",
        "INSERT INTO SystemInfo (InfoName,InfoValue) VALUES ('isTop','AQAAAA==')",
        "DELETE FROM SystemInfo WHERE InfoName='isTop'",
    };
    for (const QString& statement : statements) {
        query.SetSql(statement);
        query.ExecSql();
    }
    // MAX reads back the one task number written above.
    QCOMPARE(test::Column(cs, "SELECT MAX(TaskNumber) FROM TaskLog "), QStringList{"1"});
    // The '+' concatenation and the CDate below are translated before they run; the result joins
    // SourDir, RelativePath and FileName.
    QCOMPARE(test::Column(cs, "SELECT TaskLog.SourDir+BackupLog.RelativePath+BackupLog.FileName AS "
                              "FileName, BackupLog.FileTime FROM BackupLog INNER JOIN TaskLog ON "
                              "BackupLog.TaskNumber = TaskLog.TaskNumber ORDER BY "
                              "TaskLog.BackupTime DESC"),
             QStringList{"/home/u/docs/a.txt"});
    QCOMPARE(test::Column(cs, "SELECT DiskVol FROM DiskInfo WHERE "
                              "EndBackupTime=CDate('2024-03-06 00:00:00')"),
             QStringList{"1A2B3C4D"});
    // The DELETE above removed the row its INSERT added.
    QCOMPARE(test::Column(cs, "SELECT COUNT(*) FROM SystemInfo WHERE InfoName='isTop'"),
             QStringList{"0"});
}

void TestJetDialect::textsAndDatesReadBackExactly() {
    test::TestProgramFolder folder;
    const QString cs = test::MakeCatalogue("c.mdb", CatalogueCreationStatements());
    // A GBK name from an old archive: not UTF-8, kept as its own bytes.
    const QString gbkName = DecodePath(QByteArray("\xC4\xE3\xBA\xC3.txt"));
    CatalogueQuery query(cs);
    query.SetSql("INSERT INTO BackupLog (TaskNumber,FileName,RelativePath,FileSize,FileTime) "
                 "VALUES (7,'0012','" +
                 gbkName + "','00000000000000FF','2024-01-02 03:04:05')");
    query.ExecSql();
    query.SetSql("SELECT FileName,RelativePath,FileSize,FileTime,TaskNumber,hex(RelativePath) "
                 "FROM BackupLog WHERE FileTime=CDate('2024-1-2 3:4:5')");
    query.Open();
    QCOMPARE(query.RecordCount(), 1);
    QCOMPARE(query.FieldAsString(0), QString("0012"));
    // Fields can be looked up by name; "filesize" below shows the lookup ignores letter case.
    QCOMPARE(query.FieldAsString("RelativePath"), gbkName);
    // hex() returns the stored bytes of RelativePath, compared as text.
    QCOMPARE(query.FieldAsString(5), QString("C4E3BAC32E747874"));
    QCOMPARE(query.FieldAsString("filesize"), QString("00000000000000FF"));
    // Times read back as UTC-spec values carrying the stored wall-clock fields.
    QCOMPARE(query.FieldAsDateTime("FileTime"),
             QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    QCOMPARE(query.FieldAsInteger("TaskNumber"), 7);
    // Exactly one row matched.
    query.Next();
    QVERIFY(query.Eof());
}

void TestJetDialect::datesIgnoreTheTimeZone_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("written");
    // Berlin skips the hour from 02:00 to 03:00 at the spring change, so this wall time has no
    // local instant.
    QTest::newRow("skipped by the spring change") << "2021-03-28 02:30:00"
                                                  << "2021-3-28 2:30:0";
    // At the autumn change 02:30 occurs twice; slashes are also accepted in the written form.
    QTest::newRow("repeated by the autumn change") << "2021-10-31 02:30:00"
                                                   << "2021/10/31 2:30:00";
    // A date alone stands for midnight.
    QTest::newRow("midnight of a date alone") << "2021-03-28 00:00:00"
                                              << "2021-03-28";
}

// Stored times are wall-clock texts: one that the local zone skips or
// repeats is found, compared and read back like any other.
void TestJetDialect::datesIgnoreTheTimeZone() {
    QFETCH(QString, stored);
    QFETCH(QString, written);
    // The zone is read again once the old value is back (guards end in reverse).
    const auto rereadZone = qScopeGuard([] { ::tzset(); });
    const test::ScopedEnv zone("TZ", "Europe/Berlin");
    ::tzset();
    // Shows the zone took effect: this local time does not exist in it.
    QVERIFY(!QDateTime(QDate(2021, 3, 28), QTime(2, 30)).isValid()); // the zone is in effect

    test::TestProgramFolder folder;
    const QString cs = test::MakeCatalogue("c.mdb", CatalogueCreationStatements());
    CatalogueQuery query(cs);
    query.SetSql("INSERT INTO TaskLog (TaskNumber,BackupTime) VALUES (1,'" + stored + "')");
    query.ExecSql();
    query.SetSql("SELECT BackupTime, CDate('" + written +
                 "') FROM TaskLog WHERE BackupTime=CDate('" + written + "')");
    query.Open();
    QCOMPARE(query.RecordCount(), 1);
    // CDate turns the written text into the stored form.
    QCOMPARE(query.FieldAsString(1), stored);
    const QDateTime value = query.FieldAsDateTime(0);
    QVERIFY(value.isValid());
    QCOMPARE(value.toString("yyyy-MM-dd HH:mm:ss"), stored);
    // Formatting the read value gives back the stored text, with no shift for the zone.
    QCOMPARE(FormatCatalogueTime(value), stored);
    QCOMPARE(query.FieldAsDateTime(1), value);
}

// The texts a catalogue time is read from: the written form (read field by
// field) and the older forms agree; anything else is not a time.
void TestJetDialect::catalogueTimeTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("read"); // empty: invalid
    QTest::newRow("written form") << "2026-12-14 07:08:09"
                                  << "2026-12-14 07:08:09";
    QTest::newRow("leap day") << "2024-02-29 23:59:59"
                              << "2024-02-29 23:59:59";
    // Single-digit fields are accepted and padded on output.
    QTest::newRow("short fields") << "2026-1-5 7:8:9"
                                  << "2026-01-05 07:08:09";
    QTest::newRow("slashes") << "2026/01/05 07:08:09"
                             << "2026-01-05 07:08:09";
    QTest::newRow("date alone") << "2026-01-05"
                                << "2026-01-05 00:00:00";
    // Each field is in its own range, but the date does not exist, so it is rejected.
    QTest::newRow("no such day") << "2026-02-30 00:00:00"
                                 << "";
    QTest::newRow("no such month") << "2026-13-01 00:00:00"
                                   << "";
    // Hours run 0 to 23.
    QTest::newRow("hour 24") << "2026-01-05 24:00:00"
                             << "";
    QTest::newRow("not a digit") << "2026-01-05 07:08:0x"
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestJetDialect::catalogueTimeTexts() {
    QFETCH(QString, text);
    QFETCH(QString, read);
    const QDateTime value = ParseCatalogueTime(text);
    // Formatting the parsed value lets each row compare text; an invalid time compares as an empty
    // string.
    QCOMPARE(value.isValid() ? FormatCatalogueTime(value) : QString(), read);
}

void TestJetDialect::nullAndEmptyResults() {
    test::TestProgramFolder folder;
    const QString cs = test::MakeCatalogue("c.mdb", CatalogueCreationStatements());
    CatalogueQuery query(cs);
    query.SetSql("SELECT MAX(TaskNumber) FROM TaskLog ");
    query.Open();
    QCOMPARE(query.RecordCount(), 1);
    // MAX over an empty table gives one row holding NULL; FieldAsInteger reads it as 0, so adding
    // 1 gives 1 as the first task number.
    QCOMPARE(query.FieldAsInteger(0) + 1, 1);
    // The same NULL reads as an empty string and as an invalid time.
    QCOMPARE(query.FieldAsString(0), QString());
    QVERIFY(!query.FieldAsDateTime(0).isValid());
    query.SetSql("SELECT * FROM DiskInfo ");
    query.Open();
    // An empty table gives no rows and is at Eof at once.
    QCOMPARE(query.RecordCount(), 0);
    QVERIFY(query.Eof());
}

void TestJetDialect::selectStarKeepsColumnOrder() {
    test::TestProgramFolder folder;
    const QString cs = test::MakeCatalogue("c.mdb", CatalogueCreationStatements());
    CatalogueQuery query(cs);
    const auto layout = CurrentCatalogueLayout();
    // For each current table, SELECT * returns the columns in the layout's order.
    for (auto it = layout.cbegin(); it != layout.cend(); ++it) {
        query.SetSql("SELECT * FROM " + it.key());
        query.Open();
        QCOMPARE(query.FieldNames(), it.value());
    }
}

void TestJetDialect::failuresRaiseInChinese_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    // Each message is a substring to look for; table or column names appear inside the Chinese
    // text.
    QTest::newRow("unknown table") << "SELECT * FROM Nowhere"
                                   << "找不到表“Nowhere”";
    QTest::newRow("unknown column") << "SELECT Nothing FROM TaskLog"
                                    << "找不到列“Nothing”";
    QTest::newRow("syntax") << "SELEC * FROM TaskLog"
                            << "语句在“SELEC”附近有语法错误";
    QTest::newRow("table twice") << "CREATE TABLE TaskLog (x)"
                                 << "表“TaskLog”已经存在";
    // An error with no wording of its own falls back to a general message that carries the
    // engine's error code.
    QTest::newRow("wrong number of arguments") << "SELECT CHR()"
                                               << "数据库语句无法执行（错误码 1）";
    // A text that CDate cannot read raises an error naming CDate.
    QTest::newRow("bad date") << "SELECT CDate('not a date')"
                              << "CDate";
    // A second statement after ';' is rejected instead of being run.
    QTest::newRow("two statements") << "SELECT 1; DROP TABLE TaskLog"
                                    << "多余";
}

void TestJetDialect::failuresRaiseInChinese() {
    QFETCH(QString, sql);
    QFETCH(QString, message);
    test::TestProgramFolder folder;
    const QString cs = test::MakeCatalogue("c.mdb", CatalogueCreationStatements());
    CatalogueQuery query(cs);
    query.SetSql(sql);
    try {
        query.Open();
        // Reached only if Open returns without throwing.
        QFAIL("no error raised");
    } catch (const CatalogueError& error) {
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        // The engine's English never reaches the user: names only.
        static const QRegularExpression english(QStringLiteral("[A-Za-z]{3,} [A-Za-z]{3,}"));
        QVERIFY2(!error.message().contains(english), qPrintable(error.message()));
    }
    // The count still runs and finds TaskLog empty, so neither the DROP nor the CREATE changed it.
    QCOMPARE(test::Column(cs, "SELECT COUNT(*) FROM TaskLog"), QStringList{"0"});
}

QTEST_GUILESS_MAIN(TestJetDialect)
#include "tst_jetdialect.moc"
