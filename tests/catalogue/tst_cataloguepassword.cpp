/*
 * Tests how the catalogue password is found and how it keys the encrypted catalogue.
 * CataloguePassword takes QUORVEL_CATALOGUE_PASSWORD from the environment when it is set,
 * otherwise the CataloguePassword key of the configuration file in the program folder, otherwise a
 * default, and throws CataloguePasswordError for settings it refuses. CatalogueKeyBytes gives the
 * bytes the engine receives; OpensWithKeyBytes checks those bytes against real files through
 * sqlite3_key, and CatalogueKeyCache::RawKey is checked to match the key SQLCipher derives itself.
 * A refused password must stop start-up before the catalogue file changes.
 */
#include "CatalogueFixture.h"
#include "ScopedEnv.h"
#include "TestFolder.h"
#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueKeyCache.h"
#include "catalogue/CataloguePassword.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/CatalogueStore.h"
#include "catalogue/SqlCipherDatabase.h"
#include "platform/PathCodec.h"

#include <QScopeGuard>
#include <QTest>

#include <sqlite3.h>

using namespace quorvel;

namespace {

// Opens a file with the raw key bytes, as any other SQLCipher program would.
bool OpensWithKeyBytes(const QString& path, const QByteArray& key) {
    // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed on that path too.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(EncodePath(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // Reading sqlite_master needs the first page decrypted, so the query fails when the key is
    // wrong; a failure returns false instead of throwing.
    sqlite3_key(db, key.constData(), int(key.size()));
    const bool ok = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr,
                                 nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

class TestCataloguePassword : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsEveryByteOrRefuses_data();
    void readsEveryByteOrRefuses();
    void environmentWinsAndEmptyIsRefused();
    void keyBytesReachTheEngineUnchanged();
    void refusalStopsStartUpWithoutTouchingTheCatalogue();
    void keyDerivedOnceOpensTheSameFile();
};

// The file row gives the configuration text (empty means no file is written), password the
// expected key bytes, and refusal text expected in the error. Absent, commented or wrong-section
// keys fall back to the default; otherwise the value runs byte for byte from "=" to the line end,
// keeping spaces, tabs, quotes, commas, semicolons, percent signs, backslashes and bytes that are
// not UTF-8, while a byte-order mark and the CR of CR LF are dropped.
void TestCataloguePassword::readsEveryByteOrRefuses_data() {
    QTest::addColumn<QByteArray>("file"); // empty: no file at all
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("refusal"); // part of the message, or empty

    QTest::newRow("no file") << QByteArray() << QByteArray("pelusdra") << QString();
    QTest::newRow("key absent") << QByteArray("[General]\nOther=1\n") << QByteArray("pelusdra")
                                << QString();
    QTest::newRow("commas") << QByteArray("[General]\nCataloguePassword=a,b,c\n")
                            << QByteArray("a,b,c") << QString();
    QTest::newRow("semicolon") << QByteArray("[General]\nCataloguePassword=ab;cd\n")
                               << QByteArray("ab;cd") << QString();
    // No section line at all still counts, and the quotes stay part of the value.
    QTest::newRow("quotes") << QByteArray("CataloguePassword=\"q'uo\"te\"\n")
                            << QByteArray("\"q'uo\"te\"") << QString();
    QTest::newRow("leading and trailing spaces")
        << QByteArray("[General]\nCataloguePassword=  two spaces \t\n")
        << QByteArray("  two spaces \t") << QString();
    QTest::newRow("CR LF line ends")
        << QByteArray("[General]\r\nCataloguePassword=crlf pass\r\nOther=x\r\n")
        << QByteArray("crlf pass") << QString();
    QTest::newRow("no section, no final line end")
        << QByteArray("CataloguePassword=last line") << QByteArray("last line") << QString();
    QTest::newRow("percent and backslash, kept as written")
        << QByteArray("CataloguePassword=%U4E2D\\n\\x41\n") << QByteArray("%U4E2D\\n\\x41")
        << QString();
    QTest::newRow("UTF-8 with a byte-order mark")
        << QByteArray("\xEF\xBB\xBF[General]\nCataloguePassword=密码 1\n") << QByteArray("密码 1")
        << QString();
    QTest::newRow("bytes that are not UTF-8") << QByteArray("CataloguePassword=\xC3\x28\xFF\n")
                                              << QByteArray("\xC3\x28\xFF") << QString();
    QTest::newRow("other section does not count")
        << QByteArray("[Other]\nCataloguePassword=elsewhere\n") << QByteArray("pelusdra")
        << QString();
    QTest::newRow("commented out") << QByteArray("; CataloguePassword=old\n#CataloguePassword=x\n")
                                   << QByteArray("pelusdra") << QString();
    QTest::newRow("empty value refused")
        << QByteArray("[General]\nCataloguePassword=\n") << QByteArray() << QString("是空的");
    QTest::newRow("empty value with CR LF refused")
        << QByteArray("CataloguePassword=\r\n") << QByteArray() << QString("是空的");
    QTest::newRow("given twice refused")
        << QByteArray("CataloguePassword=one\n[General]\nCataloguePassword=two\n") << QByteArray()
        << QString("第 1 行和第 3 行");
    // A space before "=" is refused rather than read as another key.
    QTest::newRow("space before the equals sign refused")
        << QByteArray("[General]\nCataloguePassword = secret\n") << QByteArray()
        << QString("写法不对");
}

// The error must name the configuration file, and must not repeat "secret" or "one", the values in
// the refused cases.
void TestCataloguePassword::readsEveryByteOrRefuses() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, password);
    QFETCH(QString, refusal);
    test::TestProgramFolder folder;
    if (!file.isEmpty())
        test::WriteAll(folder.file("QuorvelBackup.conf"), file);
    if (refusal.isEmpty()) {
        QCOMPARE(CatalogueKeyBytes(CataloguePassword()), password);
        return;
    }
    try {
        CataloguePassword();
        QFAIL("the setting was accepted");
    } catch (const CataloguePasswordError& error) {
        QVERIFY2(error.message().contains(refusal), qPrintable(error.message()));
        QVERIFY(error.message().contains(folder.file("QuorvelBackup.conf")));
        QVERIFY(!error.message().contains("secret") && !error.message().contains("one"));
    }
}

// ScopedEnv keeps the earlier value of the variable so it can be put back after the test.
void TestCataloguePassword::environmentWinsAndEmptyIsRefused() {
    test::TestProgramFolder folder;
    test::WriteAll(folder.file("QuorvelBackup.conf"), "CataloguePassword=from file\n");
    const test::ScopedEnv saved("QUORVEL_CATALOGUE_PASSWORD",
                                qgetenv("QUORVEL_CATALOGUE_PASSWORD"));
    qputenv("QUORVEL_CATALOGUE_PASSWORD", " env, with; all\xFF");
    // The variable's bytes, spaces, punctuation and 0xFF included, win over the file.
    QCOMPARE(CatalogueKeyBytes(CataloguePassword()), QByteArray(" env, with; all\xFF"));
    // Set but empty: refused, not replaced by the file or the default.
    qputenv("QUORVEL_CATALOGUE_PASSWORD", "");
    QVERIFY_THROWS_EXCEPTION(CataloguePasswordError, CataloguePassword());
    qunsetenv("QUORVEL_CATALOGUE_PASSWORD");
    // Once the variable is unset, the file is read again.
    QCOMPARE(CataloguePassword(), QString("from file"));
}

// A valid UTF-8 password keys the file with its UTF-8 bytes (so catalogues
// made so far keep opening); any other bytes are used exactly as written.
void TestCataloguePassword::keyBytesReachTheEngineUnchanged() {
    test::TestProgramFolder folder;
    // The keys are 15, 7 and 8 bytes long, so k%1 gives each its own file: k15.mdb, k7.mdb,
    // k8.mdb.
    for (const QByteArray& key :
         {QByteArray("pässwörd,;\" x"), QByteArray("\xC3\x28\xFF raw"), QByteArray("pelusdra")}) {
        test::WriteAll(folder.file("QuorvelBackup.conf"), "CataloguePassword=" + key + "\n");
        const QString name = QString("k%1.mdb").arg(key.size());
        test::MakeCatalogue(name, CatalogueCreationStatements(), CataloguePassword());
        QVERIFY(OpensWithKeyBytes(folder.file(name), key));
        // One extra byte must fail, so only the exact bytes open the file.
        QVERIFY(!OpensWithKeyBytes(folder.file(name), key + " "));
    }
}

// A catalogue is made first; then an empty password in the file must make PrepareCatalogue throw
// with the file's bytes unchanged and nothing set aside as qvdb_other.mdb.
void TestCataloguePassword::refusalStopsStartUpWithoutTouchingTheCatalogue() {
    test::TestProgramFolder folder;
    RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
    PrepareCatalogue();
    const QByteArray before = test::ReadAll(folder.file("qvdb.mdb"));
    test::WriteAll(folder.file("QuorvelBackup.conf"), "[General]\nCataloguePassword=\n");
    QVERIFY_THROWS_EXCEPTION(CataloguePasswordError, PrepareCatalogue());
    QCOMPARE(test::ReadAll(folder.file("qvdb.mdb")), before);
    QVERIFY(!QFile::exists(folder.file("qvdb_other.mdb")));
}

// The key derived once per catalogue is the one SQLCipher derives from the
// password at every connection: it opens the file as the password does, and
// a catalogue with a changed password still answers with SQLCipher's refusal.
void TestCataloguePassword::keyDerivedOnceOpensTheSameFile() {
    test::TestProgramFolder folder;
    const QByteArray key("pässwörd,;\" x");
    test::WriteAll(folder.file("QuorvelBackup.conf"), "CataloguePassword=" + key + "\n");
    test::MakeCatalogue("d.mdb", CatalogueCreationStatements(), CataloguePassword());
    // SQLCipher stores its salt at the start of the file, so the first kSaltBytes bytes are read
    // as it.
    const QByteArray salt = test::ReadAll(folder.file("d.mdb")).left(CatalogueKeyCache::kSaltBytes);
    const QByteArray raw = CatalogueKeyCache::RawKey(key, salt);
    // x' opens SQLCipher's raw-key form, which is used as given, without deriving a key from the
    // password.
    QVERIFY(raw.startsWith("x'"));
    QVERIFY(OpensWithKeyBytes(folder.file("d.mdb"), raw));
    // A key derived from a different password must not open the file.
    QVERIFY(!OpensWithKeyBytes(folder.file("d.mdb"), CatalogueKeyCache::RawKey(key + " ", salt)));
    // Twice through the program's own connection, then with another password.
    for (int round = 0; round < 2; ++round)
        SqlCipherDatabase(folder.file("d.mdb"), QString::fromUtf8(key),
                          SqlCipherDatabase::Mode::OpenExisting);
    // Any other password must still end in a CatalogueError.
    QVERIFY_THROWS_EXCEPTION(CatalogueError,
                             SqlCipherDatabase(folder.file("d.mdb"), QStringLiteral("other"),
                                               SqlCipherDatabase::Mode::OpenExisting));
}

QTEST_GUILESS_MAIN(TestCataloguePassword)
#include "tst_cataloguepassword.moc"
