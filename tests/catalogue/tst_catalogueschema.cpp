/*
 * Checks when a catalogue's table layout counts as current, and how an older layout is brought up
 * to date. Each case builds a throwaway catalogue from a list of creation statements inside a
 * temporary program folder. It then asks IsCurrentCatalogue, or reads the layout back. The data
 * rows fix the rules: table and column names must match exactly, in order and in letter case,
 * while column types are not compared. The added tables are optional but must match when present.
 * A failed open leaves two lines in the debug log, and a plain mismatch leaves none.
 */
#include "CatalogueFixture.h"
#include "TestFolder.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/CatalogueStore.h"
#include "catalogue/ConnectionString.h"

#include <QTest>

using namespace quorvel;

class TestCatalogueSchema : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void currentOrNot_data();
    void currentOrNot();
    void unopenableIsNotCurrent_data();
    void unopenableIsNotCurrent();
    void olderCopyDetailGetsItsDigestColumn();
};

void TestCatalogueSchema::currentOrNot_data() {
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("current");
    const QStringList schema = CatalogueCreationStatements();
    // The four creation statements alone are the baseline that every other row edits.
    QTest::newRow("the four tables") << schema << true;
    QTest::newRow("one table more")
        << (QStringList(schema) << "CREATE TABLE Extra([ID] int)") << false;
    // Added tables are optional: all of them, or only the first one, still count as current.
    QTest::newRow("with our added tables") << schema + AddedTableStatements() << true;
    QTest::newRow("with one of our added tables")
        << (QStringList(schema) << AddedTableStatements().first()) << true;
    QTest::newRow("added tables and one more")
        << (schema + AddedTableStatements() << "CREATE TABLE Extra([ID] int)") << false;
    // CopyDetail without its Digest column is still accepted, since AddMissingTables can append
    // that column later.
    QTest::newRow("CopyDetail as an earlier release made it")
        << (QStringList(schema) << "CREATE TABLE CopyDetail([BackupID] INTEGER PRIMARY KEY,"
                                   "[FileTimeNs] INTEGER)")
        << true;
    QTest::newRow("an added table with a column less")
        << (QStringList(schema) << "CREATE TABLE CopyDetail([BackupID] INTEGER PRIMARY KEY)")
        << false;
    QTest::newRow("an added table with a column more")
        << (QStringList(schema) << "CREATE TABLE CopyDetail([BackupID] INTEGER PRIMARY KEY,"
                                   "[FileTimeNs] INTEGER,[Other] int)")
        << false;
    // mid(0, 3) keeps the first three of the four statements, so the last table is absent.
    QTest::newRow("one table missing") << schema.mid(0, 3) << false;
    QStringList reordered = schema;
    reordered[1] = "CREATE TABLE TaskLog([ID] AUTOINCREMENT,[BackupTime] date,[TaskNumber] int,"
                   "[DiskVol] text(8),[SourDir] Memo,[DestDir] Memo)";
    // These are the same columns as the baseline TaskLog but with BackupTime before TaskNumber, so
    // a change in column order alone makes the layout not current.
    QTest::newRow("TaskLog columns in another order") << reordered << false;
    QStringList lowerCase = schema;
    lowerCase[1] = "CREATE TABLE TaskLog([ID] AUTOINCREMENT,[TaskNumber] int,[BackupTime] date,"
                   "[DiskVol] text(8),[sourdir] Memo,[DestDir] Memo)";
    // Only SourDir is lowered, so column names are compared case-sensitively.
    QTest::newRow("column name in other letter case") << lowerCase << false;
    QStringList tableCase = schema;
    tableCase[3] =
        "CREATE TABLE systeminfo([ID] AUTOINCREMENT,[InfoName] text(50),[InfoValue] Memo)";
    QTest::newRow("table name in other letter case") << tableCase << false;
    QStringList otherTypes = schema;
    otherTypes[0] = "CREATE TABLE BackupLog([ID] int,[TaskNumber] text(4),[FileName] int,"
                    "[RelativePath] date,[FileSize] Memo,[FileTime] int)";
    // Every column keeps its name but takes a different type, and the row still counts as current:
    // types play no part in the check.
    QTest::newRow("other column types") << otherTypes << true;
    QStringList extraColumn = schema;
    extraColumn[3] = "CREATE TABLE SystemInfo([ID] AUTOINCREMENT,[InfoName] text(50),[InfoValue] "
                     "Memo,[Note] Memo)";
    QTest::newRow("one column more") << extraColumn << false;
}

void TestCatalogueSchema::currentOrNot() {
    QFETCH(QStringList, statements);
    QFETCH(bool, current);
    test::TestProgramFolder folder;
    const QString cs = test::MakeCatalogue("s.mdb", statements);
    QCOMPARE(IsCurrentCatalogue(cs), current);
    // A layout mismatch, unlike an open failure, writes nothing to the debug log.
    QVERIFY(!QFile::exists(folder.file("QuorvelDebug.log")));
}

void TestCatalogueSchema::unopenableIsNotCurrent_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("password");
    // An empty contents value means: build a real catalogue under this other password instead of
    // writing raw bytes.
    QTest::newRow("another password") << QByteArray() << "not-the-one";
    QTest::newRow("not a database") << QByteArray(4096, 'x') << "";
}

// Two debug-log lines, the connection string without its password and
// "数据库不能打开"; never the password itself.
void TestCatalogueSchema::unopenableIsNotCurrent() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, password);
    test::TestProgramFolder folder;
    if (contents.isEmpty())
        test::MakeCatalogue("s.mdb", CatalogueCreationStatements(), password);
    else
        test::WriteAll(folder.file("s.mdb"), contents);
    // The file is reached through a registered data source with a password that differs from the
    // file's own, so neither case can open it.
    RegisterDataSource(folder.file("s.mdb"), "sTest");
    const QString cs = QueryConnectionString("sTest", "pelusdra");
    QVERIFY(!IsCurrentCatalogue(cs));
    // The log holds the connection string with its password value blanked, then the Chinese
    // open-failure line, each ended by CRLF.
    const QByteArray log = test::ReadAll(folder.file("QuorvelDebug.log"));
    QCOMPARE(log, QByteArray("Provider=MSDASQL.1;Password=;Persist Security Info=True;Data "
                             "Source=sTest\r\n") +
                      QString("数据库不能打开\r\n").toUtf8());
}

// CopyDetail gained the copy's digest; a catalogue with the table as it was
// made before gets the column, keeps its rows, and reads as current.
void TestCatalogueSchema::olderCopyDetailGetsItsDigestColumn() {
    // Digest belongs to CopyDetail in the added layout, so a CopyDetail built without it is not
    // yet complete.
    QVERIFY(AddedCatalogueLayout().value("CopyDetail").contains("Digest"));
    test::TestProgramFolder folder;
    const QString cs = test::MakeCatalogue(
        "s.mdb", QStringList(CatalogueCreationStatements())
                     << "CREATE TABLE CopyDetail([BackupID] INTEGER PRIMARY KEY,[FileTimeNs] "
                        "INTEGER)"
                     << "INSERT INTO CopyDetail VALUES(7, 1234)");
    // Before the repair, the added tables are not reported as present.
    QVERIFY(!HasAddedTables(ReadCatalogueLayout(cs).tables));
    AddMissingTables(cs);
    AddMissingTables(cs); // a second time changes nothing
    const CatalogueLayout layout = ReadCatalogueLayout(cs);
    QVERIFY(HasAddedTables(layout.tables));
    QVERIFY(IsCurrentLayout(layout.tables));
    // The existing columns keep their place and Digest is appended once at the end, even after two
    // calls.
    QCOMPARE(layout.tables.value("CopyDetail"), (QStringList{"BackupID", "FileTimeNs", "Digest"}));
    CatalogueQuery query(cs);
    query.SetSql("SELECT BackupID, FileTimeNs, Digest FROM CopyDetail");
    query.Open();
    QVERIFY(!query.Eof());
    // The row inserted before the upgrade keeps its FileTimeNs value, and its new Digest reads as
    // NULL.
    QCOMPARE(query.FieldAsInt64(1), 1234);
    QVERIFY(query.FieldIsNull(2));
    // The query is recognised as carrying a copy digest even though this row's value is NULL.
    QVERIFY(HasCopyDigest(query));
}

QTEST_GUILESS_MAIN(TestCatalogueSchema)
#include "tst_catalogueschema.moc"
