/*
 * Tests the text form of the backup source list and the check of a set of sources against a backup
 * target. Each entry is written as '>' when enabled or '<' when disabled, then its path, then '|'.
 * ParseSourceList reads this form and FormatSourceList writes it, and text written by one reads
 * back through the other. CheckBackupSet answers 0, 1 or 2.
 */
#include "config/SourceList.h"

#include <QTest>

using namespace quorvel;

using Entries = QList<SourceEntry>;
Q_DECLARE_METATYPE(Entries)

class TestSourceList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void formatCountsEnabledEntries();
    void check_data();
    void check();
};

void TestSourceList::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Entries>("entries");
    QTest::newRow("two entries") << ">D:\\data|<E:\\docs|"
                                 << Entries{{"D:\\data", true}, {"E:\\docs", false}};
    QTest::newRow("linux paths") << ">/home/ann|</srv/x y|"
                                 << Entries{{"/home/ann", true}, {"/srv/x y", false}};
    // A last entry without its closing bar is still taken.
    QTest::newRow("no final bar") << ">D:\\data" << Entries{{"D:\\data", true}};
    // Text that does not start with '>' or '<' yields no entries.
    QTest::newRow("leading junk") << "x>D:\\data|" << Entries{};
    // Parsing stops at the first junk and keeps the entries before it.
    QTest::newRow("junk after an entry") << ">a|xyz" << Entries{{"a", true}};
    QTest::newRow("empty") << "" << Entries{};
    QTest::newRow("empty path") << ">|<b|" << Entries{{"", true}, {"b", false}};
}

void TestSourceList::parse() {
    QFETCH(QString, text);
    QFETCH(Entries, entries);
    QCOMPARE(ParseSourceList(text), entries);
}

void TestSourceList::formatCountsEnabledEntries() {
    const Entries entries{{"/home/ann", true}, {"/srv/data", false}, {"/", true}};
    const FormattedSourceList list = FormatSourceList(entries);
    // enabledCount counts only the '>' entries.
    QCOMPARE(list.text, QString(">/home/ann|</srv/data|>/|"));
    QCOMPARE(list.enabledCount, 2);
    QCOMPARE(ParseSourceList(list.text), entries);
    QCOMPARE(FormatSourceList({}).text, QString());
}

void TestSourceList::check_data() {
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("answer");
    QTest::newRow("fine") << QStringList{"D:\\data", "E:\\docs"} << "F:\\backup\\" << 0;
    QTest::newRow("target inside a source") << QStringList{"D:\\data"} << "D:\\data\\bak\\" << 1;
    QTest::newRow("target merely begins like a source")
        << QStringList{"D:\\data"} << "D:\\data2\\" << 1;
    // 2 means two sources overlap: one is a prefix of the other, or both are the same.
    QTest::newRow("sources containing each other")
        << QStringList{"D:\\database", "D:\\data"} << "F:\\" << 2;
    QTest::newRow("same folder twice")
        << QStringList{"/home/ann", "/srv", "/home/ann"} << "/mnt/b/" << 2;
    QTest::newRow("root holds every target") << QStringList{"/"} << "/media/ann/disk/" << 1;
    // The prefix test is case-sensitive.
    QTest::newRow("letter case counts") << QStringList{"D:\\Data"} << "D:\\data\\bak\\" << 0;
    // The target test runs first: /a holds the target, so the answer is 1 even though /a and /a/b
    // also overlap.
    QTest::newRow("target test comes first") << QStringList{"/a", "/a/b"} << "/a/x/" << 1;
}

void TestSourceList::check() {
    QFETCH(QStringList, sources);
    QFETCH(QString, target);
    QFETCH(int, answer);
    QCOMPARE(CheckBackupSet(sources, target), answer);
}

QTEST_GUILESS_MAIN(TestSourceList)
#include "tst_sourcelist.moc"
