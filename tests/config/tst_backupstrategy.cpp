/*
 * Checks two things about a backup strategy: the text DescribeStrategy builds for it, and its
 * fixed-size byte form written by StrategyToBytes and read back by StrategyFromBytes. The describe
 * cases are data-driven, with each row pairing a strategy with the exact text expected. The byte
 * cases check round trips, the exact field order and byte order, and input of the wrong length.
 * Strategies come either from Make, which takes the five schedule fields, or from brace
 * initialisation in the field order that bytesLayout spells out.
 */
#include "StrategyTesting.h"
#include "config/BackupStrategy.h"

#include <QTest>

#include <limits>

using namespace quorvel;

namespace {

// Builds a strategy from the schedule fields alone, in the order mode, date, week, hour, minute,
// so each describe row reads as a schedule.
BackupStrategy Make(qint32 mode, qint32 date, qint32 week, qint32 hour, qint32 minute) {
    return test::MakeSchedule(mode, date, week, hour, minute);
}

// Only a strategy equal to BackupStrategy{} gets kDefaultHeader. Every other strategy gets
// kHeader, even one whose text matches the defaults.
const QString kDefaultHeader = QStringLiteral("默认备份策略:\r\n  ");
const QString kHeader = QStringLiteral("备份策略描述:\r\n  ");

} // namespace

class TestBackupStrategy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void describe_data();
    void describe();
    void describeEveryWeekday();
    void bytesRoundTrip_data();
    void bytesRoundTrip();
    void bytesLayout();
    void bytesFromShortOrLongText();
};

void TestBackupStrategy::describe_data() {
    QTest::addColumn<BackupStrategy>("strategy");
    QTest::addColumn<QString>("expected");

    // Rows cover each mode. Mode 1 shows the day unpadded but the hour and minute as two digits.
    // Mode 2 names the weekday, 3 is daily, 4 shows only the minute, and 0 drops every schedule
    // field. BackupStrategy{} reads like a daily schedule at 00:00.
    QTest::newRow("defaults") << BackupStrategy{} << kDefaultHeader + "每天 00时00分定时备份";
    QTest::newRow("monthly") << Make(1, 15, 0, 8, 30) << kHeader + "每月 15日08时30分定时备份";
    QTest::newRow("monthly, one-digit day unpadded")
        << Make(1, 3, 0, 23, 59) << kHeader + "每月 3日23时59分定时备份";
    QTest::newRow("weekly") << Make(2, 1, 1, 21, 5) << kHeader + "每星期一 21时05分定时备份";
    QTest::newRow("daily, not default")
        << Make(3, 1, 0, 7, 45) << kHeader + "每天 07时45分定时备份";
    QTest::newRow("hourly") << Make(4, 1, 0, 0, 5) << kHeader + "每小时 05分定时备份";
    QTest::newRow("none") << Make(0, 1, 0, 0, 0) << kHeader + "不自动备份";
    QTest::newRow("none, schedule fields ignored")
        << Make(0, 20, 3, 12, 34) << kHeader + "不自动备份";

    // Any field off its default changes the header, even one the text does
    // not mention.
    BackupStrategy week = BackupStrategy{};
    week.week = 1;
    QTest::newRow("defaults but week") << week << kHeader + "每天 00时00分定时备份";
    BackupStrategy wait = BackupStrategy{};
    wait.isWaitNext = 1;
    QTest::newRow("defaults but wait for next run") << wait << kHeader + "每天 00时00分定时备份";
    BackupStrategy pause = BackupStrategy{};
    pause.delaySecond = 11;
    QTest::newRow("defaults but retry pause") << pause << kHeader + "每天 00时00分定时备份";
    BackupStrategy tries = BackupStrategy{};
    tries.delayTimes = 4;
    QTest::newRow("defaults but retry count") << tries << kHeader + "每天 00时00分定时备份";
    BackupStrategy date = BackupStrategy{};
    date.date = 2;
    QTest::newRow("defaults but date") << date << kHeader + "每天 00时00分定时备份";
}

void TestBackupStrategy::describe() {
    QFETCH(BackupStrategy, strategy);
    QFETCH(QString, expected);
    QCOMPARE(DescribeStrategy(strategy), expected);
}

void TestBackupStrategy::describeEveryWeekday() {
    const QStringList names = {"星期日", "星期一", "星期二", "星期三",
                               "星期四", "星期五", "星期六"};
    // The weekday name is names.at(week), so week 0 gets the first name in the list and 6 the
    // last; hour 9 and minute 0 print as 09 and 00.
    for (int week = 0; week < 7; ++week)
        QCOMPARE(DescribeStrategy(Make(2, 1, week, 9, 0)),
                 kHeader + "每" + names.at(week) + " 09时00分定时备份");
}

void TestBackupStrategy::bytesRoundTrip_data() {
    QTest::addColumn<BackupStrategy>("strategy");
    QTest::newRow("defaults") << BackupStrategy{};
    // Each field gets a different value, so swapping any two fields would break the round trip.
    QTest::newRow("distinct") << BackupStrategy{1, 120, 10, 2, 31, 6, 23, 59};
    // Negative values and the qint32 limits check that the sign survives. 0x01020304 has four
    // different bytes, so any reordering of bytes shows.
    QTest::newRow("negative and extreme") << BackupStrategy{-1,
                                                            std::numeric_limits<qint32>::min(),
                                                            std::numeric_limits<qint32>::max(),
                                                            -3,
                                                            -256,
                                                            0x01020304,
                                                            -65536,
                                                            0};
}

void TestBackupStrategy::bytesRoundTrip() {
    QFETCH(BackupStrategy, strategy);
    const QByteArray bytes = StrategyToBytes(strategy);
    // Eight qint32 fields at four bytes each make kStrategyBytes, which is 32, as the expected
    // array in bytesLayout shows.
    QCOMPARE(bytes.size(), kStrategyBytes);
    QCOMPARE(StrategyFromBytes(bytes), strategy);
}

void TestBackupStrategy::bytesLayout() {
    // Fields are written in declaration order, each as four little-endian bytes in two's
    // complement. For example, delaySecond 0x0102 becomes 02 01 00 00, and minute -2 becomes fe ff
    // ff ff.
    const BackupStrategy s{1, 0x0102, 3, 4, 5, 6, 7, -2};
    const QByteArray expected = QByteArray::fromHex("01000000"   // isWaitNext
                                                    "02010000"   // delaySecond
                                                    "03000000"   // delayTimes
                                                    "04000000"   // mode
                                                    "05000000"   // date
                                                    "06000000"   // week
                                                    "07000000"   // hour
                                                    "feffffff"); // minute
    QCOMPARE(StrategyToBytes(s).toHex(), expected.toHex());
    QCOMPARE(StrategyFromBytes(expected), s);
}

void TestBackupStrategy::bytesFromShortOrLongText() {
    const BackupStrategy s{1, 30, 5, 1, 28, 2, 13, 14};
    const QByteArray bytes = StrategyToBytes(s);

    // Both 31 bytes (one short of a full record) and an empty array give back the default
    // strategy, not a partly filled one.
    QCOMPARE(StrategyFromBytes(bytes.left(31)), BackupStrategy{});
    QCOMPARE(StrategyFromBytes(QByteArray()), BackupStrategy{});

    // Only the first 32 bytes count; whatever follows is ignored.
    QCOMPARE(StrategyFromBytes(bytes + QByteArray(8, '\x7f')), s);
}

QTEST_APPLESS_MAIN(TestBackupStrategy)
#include "tst_backupstrategy.moc"
