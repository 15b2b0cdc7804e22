/*
 * Exercises the catalogue store end to end. This covers building and parsing connection strings,
 * looking up the password, and creating the catalogue on first start. It also covers setting aside
 * a catalogue with another layout or one that will not open, compaction with its backup copy, and
 * releasing query connections. Most cases run in a temporary program folder and call Prepare where
 * start-up would. They then inspect the files in the folder: their names, bytes, permissions and
 * the debug log. Compaction cases depend on connections being released first, since an open query
 * keeps a -wal file beside the catalogue.
 */
#include "CatalogueFixture.h"
#include "TestFolder.h"
#include "catalogue/CatalogueCompaction.h"
#include "catalogue/CatalogueConnection.h"
#include "catalogue/CatalogueError.h"
#include "catalogue/CataloguePassword.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/CatalogueStore.h"
#include "catalogue/ConnectionString.h"
#include "catalogue/SqlCipherDatabase.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace quorvel;

namespace {

// Hidden files are listed too and names are sorted, so any leftover sidecar or scratch file shows
// up in an exact comparison.
QStringList FilesIn(const test::TestProgramFolder& folder) {
    return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Registers the catalogue file under the catalogue's data-source name, then prepares the
// catalogue; the order matches what the tests expect to find logged.
void Prepare() {
    RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
    PrepareCatalogue();
}

} // namespace

class TestCatalogueStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void connectionStrings();
    void passwordSetting();
    void firstStartCreatesAPrivateEncryptedCatalogue();
    void catalogueOpensInTheCommandLineTool();
    void currentCatalogueIsLeftUntouched();
    void otherSchemaIsSetAsideWithoutLosingEarlierOnes();
    void unopenableCatalogueFailsAndStaysWhereItWas_data();
    void unopenableCatalogueFailsAndStaysWhereItWas();
    void compactionKeepsContentAndCopies();
    void compactionWaitsForOpenConnections();
    void queryReleasesItsConnectionAtTheEndOfItsScope();
    void boundStatementsTakingTurnsEachWriteTheirOwnRows();
    void failedRegistrationIsLogged();
};

void TestCatalogueStore::connectionStrings() {
    QCOMPARE(QueryConnectionString("qvBackup", "pelusdra"),
             QString("Provider=MSDASQL.1;Password=pelusdra;Persist Security Info=True;Data "
                     "Source=qvBackup"));
    QCOMPARE(FileConnectionString("/q/qvdb.mdb", "pelusdra"),
             QString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/q/qvdb.mdb;Jet "
                     "OLEDB:Database Password=pelusdra"));
    // A ';' in a password or a path does not confuse the parts.
    const ResolvedConnection file =
        ResolveConnectionString(FileConnectionString("/a;b/x.mdb", "p;w"));
    // The path and password come back intact, so the parser does not split on every ';'.
    QCOMPARE(file.path, QString("/a;b/x.mdb"));
    QCOMPARE(file.password, QString("p;w"));
    // WithoutPassword keeps every other part and empties the password value, including one that
    // contains ';'.
    QCOMPARE(
        WithoutPassword(QueryConnectionString("qvBackup", "se;cret")),
        QString("Provider=MSDASQL.1;Password=;Persist Security Info=True;Data Source=qvBackup"));
    QCOMPARE(WithoutPassword(FileConnectionString("/q/x.mdb", "secret")),
             QString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/q/x.mdb;Jet OLEDB:Database "
                     "Password="));
    // Resolving a query string through a data source that was never registered throws instead of
    // returning an empty result.
    QVERIFY_THROWS_EXCEPTION(CatalogueError,
                             ResolveConnectionString(QueryConnectionString("noSuchDsn", "x")));
}

void TestCatalogueStore::passwordSetting() {
    test::TestProgramFolder folder;
    // With neither a conf file nor the environment variable, the built-in default is returned.
    QCOMPARE(CataloguePassword(), QString("pelusdra"));
    test::WriteAll(folder.file("QuorvelBackup.conf"), "[General]\nCataloguePassword=fromconf\n");
    QCOMPARE(CataloguePassword(), QString("fromconf"));
    // The environment variable wins over the conf file; once it is removed the conf value is back,
    // so the setting is looked up again on each call.
    qputenv("QUORVEL_CATALOGUE_PASSWORD", "fromenv");
    QCOMPARE(CataloguePassword(), QString("fromenv"));
    qunsetenv("QUORVEL_CATALOGUE_PASSWORD");
    QCOMPARE(CataloguePassword(), QString("fromconf"));
}

void TestCatalogueStore::firstStartCreatesAPrivateEncryptedCatalogue() {
    test::TestProgramFolder folder;
    Prepare();
    const QString path = folder.file("qvdb.mdb");
    // Creation leaves exactly one file: no debug log, no -wal or other sidecar.
    QCOMPARE(FilesIn(folder), QStringList{"qvdb.mdb"});
    // 0600 means only the owner may read and write.
    QCOMPARE(FileMode(path), 0600);
    // A plain SQLite file begins with this header; its absence shows the content is encrypted.
    QVERIFY(!test::ReadAll(path).startsWith("SQLite format 3"));
    CatalogueConnection connection;
    connection.Open(CatalogueConnectionString());
    QVERIFY(connection.Connected());
    // The expected tables are the current layout plus every added table, each with its exact
    // column list.
    auto layout = CurrentCatalogueLayout();
    layout.insert(AddedCatalogueLayout());
    QCOMPARE(connection.TableNames(), layout.keys());
    for (auto it = layout.cbegin(); it != layout.cend(); ++it)
        QCOMPARE(connection.ColumnNames(it.key()), it.value());
    connection.Close();
    // Opening the same file with another key throws CatalogueError.
    QVERIFY_THROWS_EXCEPTION(
        CatalogueError, SqlCipherDatabase(path, "wrong", SqlCipherDatabase::Mode::OpenExisting));
}

// A user with the password can always read their own catalogue.
void TestCatalogueStore::catalogueOpensInTheCommandLineTool() {
    // The test is skipped, not failed, where the tool is not on the PATH.
    const QString tool = QStandardPaths::findExecutable("sqlcipher");
    if (tool.isEmpty())
        QSKIP("the sqlcipher command-line tool is not installed");
    test::TestProgramFolder folder;
    Prepare();
    QProcess process;
    process.start(tool, {folder.file("qvdb.mdb")});
    process.write("PRAGMA key='pelusdra';\nSELECT name FROM sqlite_master WHERE type='table' AND "
                  "name NOT LIKE 'sqlite%' ORDER BY name;\n");
    process.closeWriteChannel();
    // Waits up to 30 seconds for the tool to exit after its input is closed.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
             (QStringList{"BackupLog", "CopyDetail", "DiskInfo", "HeldCopy", "HeldCopyDetail",
                          "OlderCopy", "SystemInfo", "TaskDetail", "TaskLog"}));
}

void TestCatalogueStore::currentCatalogueIsLeftUntouched() {
    test::TestProgramFolder folder;
    Prepare();
    CatalogueQuery query(CatalogueConnectionString());
    // Adding a row makes the file differ from a freshly created one, so a rewrite by the second
    // Prepare would be caught.
    query.SetSql("INSERT INTO SystemInfo (InfoName,InfoValue) VALUES ('isTop','AQAAAA==')");
    query.ExecSql();
    // Releasing the connection first means no -wal file stays behind to spoil the file list or the
    // byte comparison.
    query.Release();
    const QByteArray before = test::ReadAll(folder.file("qvdb.mdb"));
    const QDateTime modified = QFileInfo(folder.file("qvdb.mdb")).lastModified();
    // Preparing a catalogue that is already current must leave both its bytes and its modification
    // time alone.
    Prepare();
    QCOMPARE(test::ReadAll(folder.file("qvdb.mdb")), before);
    QCOMPARE(QFileInfo(folder.file("qvdb.mdb")).lastModified(), modified);
    QCOMPARE(FilesIn(folder), QStringList{"qvdb.mdb"});
}

void TestCatalogueStore::otherSchemaIsSetAsideWithoutLosingEarlierOnes() {
    test::TestProgramFolder folder;
    // A catalogue holding one unknown table is not current, so Prepare has to set it aside.
    test::MakeCatalogue("qvdb.mdb", {"CREATE TABLE Foo([ID] AUTOINCREMENT,[Name] Memo)",
                                     "INSERT INTO Foo (Name) VALUES ('keep me')"});
    // This name is already taken, so the set-aside file has to go to the next free name.
    test::WriteAll(folder.file("qvdb_other.mdb"), "an earlier set-aside catalogue");
    Prepare();

    // qvdb_other(2).mdb is the first free name after qvdb_other.mdb; the earlier file keeps its
    // contents.
    QCOMPARE(FilesIn(folder), (QStringList{"qvdb.mdb", "qvdb_other(2).mdb", "qvdb_other.mdb"}));
    QCOMPARE(test::ReadAll(folder.file("qvdb_other.mdb")),
             QByteArray("an earlier set-aside catalogue"));
    // The set-aside file is the old catalogue, compacted, still encrypted.
    const QString asideCs =
        FileConnectionString(folder.file("qvdb_other(2).mdb"), CataloguePassword());
    // The old row is still there, read with the current catalogue password.
    QCOMPARE(test::Column(asideCs, "SELECT Name FROM Foo"), QStringList{"keep me"});
    // A fresh catalogue takes the old one's place: current layout, empty SystemInfo, owner-only
    // mode.
    QVERIFY(IsCurrentCatalogue(CatalogueConnectionString()));
    QCOMPARE(test::Column(CatalogueConnectionString(), "SELECT COUNT(*) FROM SystemInfo"),
             QStringList{"0"});
    QCOMPARE(FileMode(folder.file("qvdb.mdb")), 0600);
}

void TestCatalogueStore::unopenableCatalogueFailsAndStaysWhereItWas_data() {
    // 0 wrong password, 1 filler bytes, 2 zeroed region inside a valid file, 3 valid file cut
    // short.
    QTest::addColumn<int>("damage");
    QTest::newRow("another password") << 0;
    QTest::newRow("not a database") << 1;
    QTest::newRow("first page damaged") << 2;
    QTest::newRow("truncated") << 3;
}

void TestCatalogueStore::unopenableCatalogueFailsAndStaysWhereItWas() {
    QFETCH(int, damage);
    test::TestProgramFolder folder;
    if (damage == 0) {
        // Built with a password the store does not use, so every open fails.
        test::MakeCatalogue("qvdb.mdb", CatalogueCreationStatements(), "someone-elses");
    } else if (damage == 1) {
        test::WriteAll(folder.file("qvdb.mdb"), QByteArray(8192, '\x5a'));
    } else {
        // Cases 2 and 3 start from a real catalogue made by Prepare and then damage its bytes.
        Prepare();
        QByteArray bytes = test::ReadAll(folder.file("qvdb.mdb"));
        if (damage == 2)
            bytes.replace(100, 200, QByteArray(200, '\0'));
        else
            bytes.truncate(1000);
        // The file is removed and written anew, and any log left by the creating Prepare is
        // dropped, so the log check below sees only the failing attempts.
        QFile::remove(folder.file("qvdb.mdb"));
        QFile::remove(folder.file("QuorvelDebug.log"));
        test::WriteAll(folder.file("qvdb.mdb"), bytes);
    }
    const QByteArray before = test::ReadAll(folder.file("qvdb.mdb"));

    // Start-up tries twice; both attempts fail, say which file, and nothing
    // is moved or lost.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            Prepare();
            // Reached only if Prepare returns normally.
            QFAIL("an unreadable catalogue was accepted");
        } catch (const CatalogueUnreadable& error) {
            // The error names the catalogue file itself.
            QCOMPARE(error.path(), folder.file("qvdb.mdb"));
            // Told in Chinese, never in the engine's English.
            static const QRegularExpression english(QStringLiteral("[A-Za-z]{3,} [A-Za-z]{3,}"));
            QVERIFY2(!error.message().contains(english), qPrintable(error.message()));
        }
    }
    // Neither attempt moved, repaired or rewrote the file; only the log was added.
    QCOMPARE(test::ReadAll(folder.file("qvdb.mdb")), before);
    QCOMPARE(FilesIn(folder), (QStringList{"QuorvelDebug.log", "qvdb.mdb"}));

    const QString log = QString::fromUtf8(test::ReadAll(folder.file("QuorvelDebug.log")));
    const QString pair =
        "Provider=MSDASQL.1;Password=;Persist Security Info=True;Data Source=qvBackup\r\n"
        "数据库不能打开\r\n";
    // Two log pairs per Prepare, times two attempts, gives four.
    QCOMPARE(log, pair.repeated(4)); // both schema tests, both attempts
    // The password value must never reach the log.
    QVERIFY(!log.contains("pelusdra"));

    // Set aside at the user's word: kept under a free name, and the next
    // preparation starts a new catalogue.
    test::WriteAll(folder.file("qvdb_other.mdb"), "an earlier one");
    test::WriteAll(folder.file("qvdb.mdb-wal"), "its log");
    // The returned path is where the file went, and its -wal sidecar moves with it under the same
    // new base name.
    QCOMPARE(SetCatalogueAside(), folder.file("qvdb_other(2).mdb"));
    QCOMPARE(test::ReadAll(folder.file("qvdb_other(2).mdb")), before);
    QCOMPARE(test::ReadAll(folder.file("qvdb_other(2).mdb-wal")), QByteArray("its log"));
    QCOMPARE(test::ReadAll(folder.file("qvdb_other.mdb")), QByteArray("an earlier one"));
    // With the damaged file gone, Prepare creates a new current catalogue.
    Prepare();
    QVERIFY(IsCurrentCatalogue(CatalogueConnectionString()));
}

void TestCatalogueStore::compactionKeepsContentAndCopies() {
    test::TestProgramFolder folder;
    QTemporaryDir target;
    Prepare();
    CatalogueQuery query(CatalogueConnectionString());
    // Fifty rows of 500 characters each, then all but k7 deleted, leave free pages for compaction
    // to reclaim.
    for (int i = 0; i < 50; ++i) {
        query.SetSql(QString("INSERT INTO SystemInfo (InfoName,InfoValue) VALUES ('k%1','%2')")
                         .arg(i)
                         .arg(QString(500, QChar('v'))));
        query.ExecSql();
    }
    query.SetSql("DELETE FROM SystemInfo WHERE InfoName<>'k7'");
    query.ExecSql();
    query.Release();
    const qint64 before = QFileInfo(folder.file("qvdb.mdb")).size();

    // The copy is written inside the given directory as Quorvel.BackupInfo, as read back below.
    CompactCatalogue(target.path() + "/");
    QVERIFY(QFileInfo(folder.file("qvdb.mdb")).size() < before);
    // No scratch file left; the check the copy passed is remembered.
    QCOMPARE(FilesIn(folder), (QStringList{"qvdb.checkstamp", "qvdb.mdb"}));
    QCOMPARE(FileMode(folder.file("qvdb.mdb")), 0600);
    QCOMPARE(test::Column(CatalogueConnectionString(), "SELECT InfoName FROM SystemInfo"),
             QStringList{"k7"});
    const QString copy = target.path() + "/Quorvel.BackupInfo";
    QCOMPARE(test::Column(FileConnectionString(copy, CataloguePassword()),
                          "SELECT InfoName FROM SystemInfo"),
             QStringList{"k7"});
    // The backup copy is encrypted too and opens with the catalogue password.
    QVERIFY(!test::ReadAll(copy).startsWith("SQLite format 3"));
    // The reserve is the compacted catalogue size plus a fixed 5242880 bytes.
    QCOMPARE(CatalogueSpaceReserve(), QFileInfo(folder.file("qvdb.mdb")).size() + 5242880);

    // A catalogue with next to no free space is not rewritten again; the
    // copy still is, with what was added since.
    const QByteArray compacted = test::ReadAll(folder.file("qvdb.mdb"));
    QFile::remove(copy);
    // The copy was deleted, so this pass must write it again; it comes out byte for byte equal to
    // the main file.
    CompactCatalogue(target.path() + "/");
    QCOMPARE(test::ReadAll(folder.file("qvdb.mdb")), compacted);
    QCOMPARE(test::ReadAll(copy), compacted);
}

// A connection still open keeps its log beside the file; replacing the file
// under it would have that log read into the compacted one.
void TestCatalogueStore::compactionWaitsForOpenConnections() {
    test::TestProgramFolder folder;
    Prepare();
    // The query is not released, so its connection stays open.
    CatalogueQuery open(CatalogueConnectionString());
    open.SetSql("INSERT INTO SystemInfo (InfoName,InfoValue) VALUES ('k','v')");
    open.ExecSql();
    // The open connection keeps a -wal file beside the catalogue.
    QVERIFY(QFile::exists(folder.file("qvdb.mdb-wal")));
    // Compaction throws while that connection is open and leaves no qvdb.cm_tmp scratch file
    // behind.
    QVERIFY_THROWS_EXCEPTION(CatalogueError, CompactCatalogue(QString()));
    QVERIFY(!QFile::exists(folder.file("qvdb.cm_tmp")));
    open.Release();
    // After Release the -wal file is gone, compaction succeeds, and the committed row is kept.
    CompactCatalogue(QString());
    QCOMPARE(FilesIn(folder), QStringList{"qvdb.mdb"});
    QCOMPARE(test::Column(CatalogueConnectionString(), "SELECT InfoValue FROM SystemInfo"),
             QStringList{"v"});
}

// Leaving its scope with a result still open does what Release does.
void TestCatalogueStore::queryReleasesItsConnectionAtTheEndOfItsScope() {
    test::TestProgramFolder folder;
    Prepare();
    {
        // The SELECT result is opened but never read to its end or released by hand.
        CatalogueQuery open(CatalogueConnectionString());
        open.SetSql("INSERT INTO SystemInfo (InfoName,InfoValue) VALUES ('k','v')");
        open.ExecSql();
        open.SetSql("SELECT InfoValue FROM SystemInfo");
        open.Open();
        QVERIFY(QFile::exists(folder.file("qvdb.mdb-wal")));
    }
    // Succeeds only if leaving the scope released the connection and its -wal file.
    CompactCatalogue(QString());
    QCOMPARE(FilesIn(folder), QStringList{"qvdb.mdb"});
}

// Statements with placeholders are kept for their next use, the last few
// of them: six taking turns (more than are kept) each write their own row
// with their own values, and one of them after a change of connection too.
void TestCatalogueStore::boundStatementsTakingTurnsEachWriteTheirOwnRows() {
    test::TestProgramFolder folder;
    Prepare();
    CatalogueQuery query(CatalogueConnectionString());
    // Each n gives a distinct statement text with two placeholders; the first placeholder is
    // joined onto the name prefix in SQL.
    const auto statement = [](int n) {
        return QStringLiteral("INSERT INTO SystemInfo (InfoName,InfoValue) VALUES ('s%1-'||?,?)")
            .arg(n);
    };
    QStringList expected;
    // Eleven runs over six statement texts, with each text recurring after others have run in
    // between.
    for (const int n : {0, 1, 0, 2, 3, 4, 5, 1, 0, 5, 2}) {
        // The value is the row's position: the third run, n = 0, writes name s0-2 and value v2.
        const QString value = QString::number(expected.size());
        query.ExecBound(statement(n), {value, QStringLiteral("v") + value});
        expected.append(QStringLiteral("s%1-%2=v%2").arg(n).arg(value));
    }
    // Statement 3 runs again after the connection string is set anew and must still bind its own
    // values.
    query.SetConnectionString(CatalogueConnectionString());
    query.ExecBound(statement(3), {QStringLiteral("x"), QStringLiteral("vx")});
    expected.append(QStringLiteral("s3-x=vx"));
    // rowid follows insertion order here, so the rows match the order of the calls.
    query.SetSql("SELECT InfoName||'='||InfoValue FROM SystemInfo WHERE InfoName LIKE 's%-%' "
                 "ORDER BY rowid");
    QStringList rows;
    for (query.Open(); !query.Eof(); query.Next())
        rows.append(query.FieldAsString(0));
    QCOMPARE(rows, expected);
}

void TestCatalogueStore::failedRegistrationIsLogged() {
    test::TestProgramFolder folder;
    // An empty data-source name makes registration fail; the call still returns, and only the
    // failure line is logged.
    RegisterDataSource(folder.file("x.mdb"), QString());
    QCOMPARE(test::ReadAll(folder.file("QuorvelDebug.log")),
             QString("创建数据源失败\r\n").toUtf8());
}

QTEST_GUILESS_MAIN(TestCatalogueStore)
#include "tst_cataloguestore.moc"
