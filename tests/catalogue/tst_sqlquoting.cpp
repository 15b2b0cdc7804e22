/*
 * Checks QuoteSqlText against fixed expectations and then by round trip. quotes compares each
 * row's output exactly, while literalReadsBackAsWritten takes the same texts, inserts each one as
 * an apostrophe-delimited literal into a fresh catalogue table, and selects it back by that
 * literal.
 */
#include "CatalogueFixture.h"
#include "TestFolder.h"
#include "catalogue/SqlQuoting.h"

#include <QTest>

using namespace quorvel;

class TestSqlQuoting : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void quotes_data();
    void quotes();
    // Reuses quotes_data, so every text is also tried against a real catalogue; the quoted column
    // goes unused there.
    void literalReadsBackAsWritten_data() { quotes_data(); }
    void literalReadsBackAsWritten();
};

void TestSqlQuoting::quotes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "D:\\data\\报告.doc"
                           << "D:\\data\\报告.doc";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("apostrophe") << "it's"
                                << "it''s";
    QTest::newRow("two apostrophes") << "''"
                                     << "''''";
    // The backquote never reaches the SQL itself: the literal is closed, CHR(96) is concatenated
    // in, and the literal is reopened.
    QTest::newRow("backquote") << "a`b"
                               << "a'+CHR(96)+'b";
    // Wrapped in apostrophes this becomes ''+CHR(96)+'x'+CHR(96)+'', with empty literals at both
    // ends.
    QTest::newRow("backquote at the ends") << "`x`"
                                           << "'+CHR(96)+'x'+CHR(96)+'";
    QTest::newRow("both") << "it`s'"
                          << "it'+CHR(96)+'s''";
}

void TestSqlQuoting::quotes() {
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    QCOMPARE(QuoteSqlText(text), quoted);
}

// Put between apostrophes, the quoted text must evaluate to the original.
void TestSqlQuoting::literalReadsBackAsWritten() {
    QFETCH(QString, text);
    test::TestProgramFolder folder;
    const QString connection = test::MakeCatalogue(
        "q.mdb",
        {"CREATE TABLE SystemInfo([ID] AUTOINCREMENT,[InfoName] text(50),[InfoValue] Memo) "});
    CatalogueQuery query(connection);
    query.SetSql("INSERT INTO SystemInfo(InfoName,InfoValue) VALUES ('k','" + QuoteSqlText(text) +
                 "')");
    query.ExecSql();
    // The lookup uses the same quoting, so exactly one row equal to the original shows that both
    // the insert and the comparison preserved it.
    QCOMPARE(test::Column(connection, "SELECT InfoValue FROM SystemInfo WHERE InfoValue='" +
                                          QuoteSqlText(text) + "'"),
             QStringList{text});
}

QTEST_GUILESS_MAIN(TestSqlQuoting)
#include "tst_sqlquoting.moc"
