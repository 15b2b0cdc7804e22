/*
 * Checks the text forms that appear in the catalogue, the work log and labels. These are serial
 * and disk-number texts, 16-digit hex sizes, fixed-width size texts and shortened path labels.
 * Also covered are time-stamped log lines, file times cut to whole seconds, removing files, and
 * catalogue time text made from a local-time key. Data-driven cases each feed one comparison. The
 * time-zone test sets TZ and calls tzset around the calls under test, then calls tzset again once
 * TZ is restored.
 */
#include "FakeClock.h"
#include "ScopedEnv.h"
#include "TestFolder.h"
#include "engine/BackupRecords.h"
#include "engine/TextForms.h"
#include "platform/Clock.h"
#include "platform/FileOps.h"
#include "platform/PathCodec.h"

#include <QFile>
#include <QTest>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using namespace quorvel;

class TestTextForms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void serialTexts_data();
    void serialTexts();
    void parseSerialText_data();
    void parseSerialText();
    void size64Texts_data();
    void size64Texts();
    void sizeText_data();
    void sizeText();
    void shortenPathForLabel_data();
    void shortenPathForLabel();
    void timeStampedLine();
    void fileTimesDropMilliseconds();
    void removeFile();
    void catalogueTimeOfAFileTime_data();
    void catalogueTimeOfAFileTime();
};

void TestTextForms::serialTexts_data() {
    QTest::addColumn<quint32>("serial");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("stored");
    // The stored form is eight uppercase hex digits, and the display form puts a hyphen after the
    // fourth. ParseSerialText turns the stored form back into the number.
    QTest::newRow("1A2B3C4D") << 0x1A2B3C4Du << "1A2B-3C4D"
                              << "1A2B3C4D";
    QTest::newRow("leading zeros") << 0x00A1000Bu << "00A1-000B"
                                   << "00A1000B";
    QTest::newRow("zero") << 0u << "0000-0000"
                          << "00000000";
    QTest::newRow("all ones") << 0xFFFFFFFFu << "FFFF-FFFF"
                              << "FFFFFFFF";
}

void TestTextForms::serialTexts() {
    QFETCH(quint32, serial);
    QFETCH(QString, display);
    QFETCH(QString, stored);
    QCOMPARE(SerialDisplayText(serial), display);
    QCOMPARE(SerialText(serial), stored);
    QCOMPARE(ParseSerialText(stored), serial);
    // DiskNumberText pads the disk number to four digits. It does not depend on the row's serial.
    QCOMPARE(DiskNumberText(7), QString("0007"));
}

void TestTextForms::parseSerialText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("serial");
    QTest::newRow("upper") << "1A2B3C4D" << 0x1A2B3C4Du;
    QTest::newRow("lower") << "1a2b3c4d" << 0x1A2B3C4Du;
    // Anything but exactly eight ASCII hex digits parses as 0. Lower case is accepted, but a
    // full-width digit is not. Because the zero serial also parses as 0, a caller cannot tell a
    // zero serial from bad text.
    QTest::newRow("seven characters") << "1A2B3C4" << 0u;
    QTest::newRow("nine characters") << "1A2B3C4D0" << 0u;
    QTest::newRow("a G") << "1A2B3C4G" << 0u;
    QTest::newRow("a blank") << "1A2B 3C4" << 0u;
    QTest::newRow("full-width digit") << QString("1A2B3C4") + QChar(0xFF11) << 0u;
    QTest::newRow("empty") << "" << 0u;
}

void TestTextForms::parseSerialText() {
    QFETCH(QString, text);
    QFETCH(quint32, serial);
    QCOMPARE(ParseSerialText(text), serial);
}

void TestTextForms::size64Texts_data() {
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("4096") << qint64(4096) << "0000000000001000";
    QTest::newRow("2^32") << (qint64(1) << 32) << "0000000100000000";
    QTest::newRow("zero") << qint64(0) << "0000000000000000";
    QTest::newRow("large") << qint64(0x123456789ABCDEF0LL) << "123456789ABCDEF0";
}

void TestTextForms::size64Texts() {
    QFETCH(qint64, value);
    QFETCH(QString, text);
    QCOMPARE(Size64Text(value), text);
    // Parsing accepts lower case. Text short of 16 digits, or empty text, gives 0.
    QCOMPARE(ParseSize64Text(text), value);
    QCOMPARE(ParseSize64Text(text.toLower()), value);
    QCOMPARE(ParseSize64Text(text.left(15)), qint64(0));
    QCOMPARE(ParseSize64Text(QString()), qint64(0));
}

void TestTextForms::sizeText_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // The texts are fixed-width. A value stays in a unit up to 1024 of it, so 1024 bytes and
    // 1048576 bytes (1024 KB) keep the smaller unit. The figure is cut, not rounded: 12636/1024 =
    // 12.34 gives 12.3, 126413/1024 = 123.45 gives 123, and 1048064/1024 = 1023.5 gives 1023. Past
    // TB the label is left blank.
    QTest::newRow("0") << qint64(0) << " 0  字节";
    QTest::newRow("7") << qint64(7) << "7   字节";
    QTest::newRow("512") << qint64(512) << "512 字节";
    QTest::newRow("1024 stays bytes") << qint64(1024) << "1024字节";
    QTest::newRow("1025 becomes KB") << qint64(1025) << "1    KB ";
    QTest::newRow("1536") << qint64(1536) << "1.5  KB ";
    QTest::newRow("12.34 KB cut to 12.3") << qint64(12636) << "12.3 KB ";
    QTest::newRow("123.45 KB cut to 123") << qint64(126413) << "123  KB ";
    QTest::newRow("1023.5 KB cut to 1023") << qint64(1048064) << "1023 KB ";
    QTest::newRow("1048576 is 1024 KB") << qint64(1048576) << "1024 KB ";
    QTest::newRow("1048577 is 1 MB") << qint64(1048577) << "1    MB ";
    QTest::newRow("3 GiB") << qint64(3) * 1024 * 1024 * 1024 << "3    GB ";
    QTest::newRow("2 TiB") << qint64(2) * 1024 * 1024 * 1024 * 1024 << "2    TB ";
    QTest::newRow("2 PiB has no unit") << qint64(2) * 1024 * 1024 * 1024 * 1024 * 1024 << "2   ";
}

void TestTextForms::sizeText() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(SizeText(bytes), text);
}

void TestTextForms::shortenPathForLabel_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("label");
    const QString p46 = "C:\\" + QString(39, 'a') + "\\b.txt"; // 3 + 39 + 6 = 48 -> trim
    // 3 + 37 + 6 = 46 characters, which is short enough to be left unchanged.
    const QString exactly46 = "C:\\" + QString(37, 'a') + "\\b.txt";
    QTest::newRow("46 unchanged") << exactly46 << QChar('\\') << exactly46;
    // One character over: the root, "... " and the last 39 characters make 3 + 4 + 39 = 46.
    const QString p47 = "C:\\" + QString(38, 'a') + "\\b.txt";
    QTest::newRow("47 short name") << p47 << QChar('\\') << "C:\\... " + p47.right(39);
    QTest::newRow("the documented example")
        << "C:\\Documents and Settings\\Owner\\My Documents\\Budget\\plan.xls" << QChar('\\')
        << "C:\\... ings\\Owner\\My Documents\\Budget\\plan.xls";
    const QString longName = QString(50, 'n') + ".txt";
    // When the name alone is too long, the label keeps the root, "...\" and the whole name, even
    // though the result is longer than 46.
    QTest::newRow("long name") << "C:\\x\\" + longName << QChar('\\') << "C:\\...\\" + longName;
    // An odd run of wide characters at the start of the tail keeps its first one.
    const QString wide = "C:\\" + QString(10, 'a') + "\\" + QString(35, QChar(0x6587)) + "\\fa.txt";
    // The tail here is 40 code units, with no space after the dots.
    QTest::newRow("odd wide run") << wide << QChar('\\') << "C:\\..." + wide.right(40);
    QTest::newRow("linux path") << "/home/user/Documents/Budget/2024/quarterly/plan.xls"
                                << QChar('/')
                                << "/home/... ocuments/Budget/2024/quarterly/plan.xls";
    Q_UNUSED(p46);
}

void TestTextForms::shortenPathForLabel() {
    QFETCH(QString, path);
    QFETCH(QChar, separator);
    QFETCH(QString, label);
    const QString result = ShortenPathForLabel(path, separator);
    QCOMPARE(result, label);
    // For the 47-character case the label is exactly 46 long, and index 6 is the space after
    // "C:\...".
    if (separator == QChar('\\') && path.size() == 47) {
        QCOMPARE(result.size(), 46);
        QCOMPARE(result.at(6), QChar(' '));
    }
}

void TestTextForms::timeStampedLine() {
    const test::FakeClock clock(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)));
    // The stamp is the fake clock's time as yyyy-MM-dd HH:mm:ss, then two spaces, then the text,
    // here on a leap day.
    QCOMPARE(TimeStampedLine(clock, "文件备份开始"), QString("2024-02-29 23:59:58  文件备份开始"));
}

void TestTextForms::fileTimesDropMilliseconds() {
    test::TestProgramFolder folder;
    const QString path = folder.file("f.txt");
    test::WriteAll(path, "x");
    const QDateTime local(QDate(2023, 6, 15), QTime(10, 20, 30, 999));
    // Both the access and modification times are set to 10:20:30.999. FileWriteTime drops the 999
    // ms, and a missing file gives an invalid time.
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = local.toSecsSinceEpoch();
    times[0].tv_nsec = times[1].tv_nsec = 999000000;
    QCOMPARE(::utimensat(AT_FDCWD, EncodePath(path).constData(), times, 0), 0);
    QCOMPARE(FileWriteTime(path), QDateTime(QDate(2023, 6, 15), QTime(10, 20, 30)));
    QCOMPARE(FileWriteTime(path).time().msec(), 0);
    QVERIFY(!FileWriteTime(folder.file("missing")).isValid());
}

void TestTextForms::removeFile() {
    test::TestProgramFolder folder;
    const QString path = folder.file("ro.txt");
    test::WriteAll(path, "x");
    // The file is read-only, yet RemoveFile still removes it. Removing it a second time, when it
    // is already gone, also reports Removed, and FileSize64 of the missing file is -1.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    QCOMPARE(RemoveFile(path), RemoveResult::Removed);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(RemoveFile(path), RemoveResult::Removed);
    QCOMPARE(FileSize64(path), qint64(-1));
}

void TestTextForms::catalogueTimeOfAFileTime_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("seconds");
    // Each case is a zone and a second count since the epoch. The cases cover summer time, a
    // repeated hour, a negative count and a year's last second.
    QTest::newRow("Shanghai, a leap day") << QByteArray("Asia/Shanghai") << qint64(951782400);
    QTest::newRow("Berlin, summer time") << QByteArray("Europe/Berlin") << qint64(1751371199);
    QTest::newRow("Berlin, the hour given twice")
        << QByteArray("Europe/Berlin") << qint64(1761438600);
    QTest::newRow("New York, before 1970") << QByteArray("America/New_York") << qint64(-86400);
    QTest::newRow("UTC, the last second of a year") << QByteArray("UTC") << qint64(1798761599);
}

// The text recorded for a copied file's time, made from the local-time
// number without Qt's time-zone lookups, is the text the catalogue always had.
void TestTextForms::catalogueTimeOfAFileTime() {
    QFETCH(QByteArray, zone);
    QFETCH(qint64, seconds);
    QString expected;
    QString made;
    {
        // TZ only takes effect in the C library after tzset, which is called again once the
        // variable is restored so later tests see the usual zone.
        const test::ScopedEnv tz("TZ", zone);
        ::tzset();
        expected = CatalogueTimeText(FileTimeToDateTime(std::time_t(seconds)));
        made = CatalogueTimeTextOfKey(LocalTimeKey(std::time_t(seconds)));
    }
    ::tzset();
    // Both routes must give the same text, and 19 is the length of yyyy-MM-dd HH:mm:ss.
    QCOMPARE(made, expected);
    QCOMPARE(made.size(), 19);
}

QTEST_GUILESS_MAIN(TestTextForms)
#include "tst_textforms.moc"
