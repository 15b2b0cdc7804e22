// The catalogue's file layer reads the database in blocks kept for a
// transaction: whatever another connection writes in between is what the
// next transaction reads.
#include "catalogue/ReadAheadVfs.h"
#include "catalogue/SqlCipherDatabase.h"

#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace quorvel;

namespace {

QString Text(SqlCipherDatabase& db, const char* sql) {
    SqlStatement statement(db.handle(), sql);
    QStringList values;
    while (statement.Step())
        values.append(QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0))));
    return values.join(QLatin1Char(','));
}

} // namespace

class TestReadAheadVfs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readersSeeWhatOthersWrote_data();
    void readersSeeWhatOthersWrote();
};

void TestReadAheadVfs::readersSeeWhatOthersWrote_data() {
    QTest::addColumn<bool>("writeAheadLog");
    QTest::newRow("write-ahead log") << true;
    QTest::newRow("rollback journal") << false;
}

// A reader that read every page of a table, then another connection changes
// a seventh of its rows, adds some, deletes some, and folds it all into the
// file: the reader's next look sees exactly what the writer sees, and a sound
// file. The table lies within the file's first block (the pages after it
// belong to another one), so a block kept too long would be read again.
void TestReadAheadVfs::readersSeeWhatOthersWrote() {
    QFETCH(bool, writeAheadLog);
    QVERIFY(ReadAheadVfsName() != nullptr);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("c.db");
    try {
        SqlCipherDatabase reader(path, "pw", SqlCipherDatabase::Mode::Create, writeAheadLog);
        reader.Execute("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB);"
                       "CREATE TABLE pad(v BLOB);"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<150)"
                       " INSERT INTO t SELECT i, randomblob(200) FROM n;"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300)"
                       " INSERT INTO pad SELECT randomblob(900) FROM n;");
        SqlCipherDatabase writer(path, "pw", SqlCipherDatabase::Mode::OpenExisting, writeAheadLog);
        const char* everything = "SELECT count(*)||':'||group_concat(hex(substr(v,1,8)),'') "
                                 "FROM (SELECT v FROM t ORDER BY id)";
        const QString before = Text(reader, everything);
        QCOMPARE(Text(writer, everything), before);
        for (int round = 0; round < 3; ++round) {
            writer.Execute("UPDATE t SET v = randomblob(200) WHERE id % 7 = 0;"
                           "INSERT INTO t(v) SELECT randomblob(300) FROM t WHERE id % 50 = 0;"
                           "DELETE FROM t WHERE id % 31 = 0;");
            if (writeAheadLog)
                writer.Execute("PRAGMA wal_checkpoint(TRUNCATE);");
            const QString now = Text(writer, everything);
            QVERIFY(now != before);
            QCOMPARE(Text(reader, everything), now);
            QCOMPARE(Text(reader, "PRAGMA quick_check"), QString("ok"));
        }
    } catch (const std::exception& error) {
        QFAIL(error.what());
    }
}

QTEST_GUILESS_MAIN(TestReadAheadVfs)
#include "tst_readaheadvfs.moc"
