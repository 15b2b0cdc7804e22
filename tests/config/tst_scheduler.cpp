/*
 * Tests the rules behind automatic backups. IsDue says whether a strategy falls due in a given
 * minute, and Scheduler::Tick turns a stream of clock readings and busy flags into single button
 * presses. NextDueTime finds the next minute that IsDue accepts, and IsBackupOwed says whether a
 * due time has passed since the last task started. Most tests are data-driven: rows name a
 * strategy built by Make from mode, date, week, hour and minute, and times built by At. Tick rows
 * are step strings fed in order to one Scheduler, so they also test the state it carries between
 * ticks.
 */
#include "StrategyTesting.h"
#include "config/Scheduler.h"

#include <QTest>

using namespace quorvel;

namespace {

// Takes the arguments in the order of the strategy's schedule fields; the other fields are left to
// test::MakeSchedule.
BackupStrategy Make(qint32 mode, qint32 date, qint32 week, qint32 hour, qint32 minute) {
    return test::MakeSchedule(mode, date, week, hour, minute);
}

// Builds a local date and time; seconds default to 0 because most rows use whole minutes.
QDateTime At(int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

} // namespace

class TestScheduler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void isDue_data();
    void isDue();
    void weeklyMapsEveryWeekday();
    void monthlyDateMissingFromMonth_data();
    void monthlyDateMissingFromMonth();
    void tick_data();
    void tick();
    void nextDueTime_data();
    void nextDueTime();
    void backupOwed_data();
    void backupOwed();
};

void TestScheduler::isDue_data() {
    QTest::addColumn<BackupStrategy>("strategy");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("due");

    // Monthly (mode 1) matches day of month, hour and minute. Week 3 is ignored, and the seconds
    // never matter.
    const BackupStrategy monthly = Make(1, 15, 3, 8, 30);
    QTest::newRow("monthly, due") << monthly << At(2024, 5, 15, 8, 30) << true;
    QTest::newRow("monthly, seconds ignored") << monthly << At(2024, 5, 15, 8, 30, 59) << true;
    QTest::newRow("monthly, other day") << monthly << At(2024, 5, 16, 8, 30) << false;
    QTest::newRow("monthly, other hour") << monthly << At(2024, 5, 15, 20, 30) << false;
    QTest::newRow("monthly, other minute") << monthly << At(2024, 5, 15, 8, 31) << false;
    QTest::newRow("monthly, last day of a long month")
        << Make(1, 31, 0, 23, 59) << At(2024, 1, 31, 23, 59) << true;

    // 2024-06-02 is a Sunday, 2024-06-08 a Saturday.
    const BackupStrategy sunday = Make(2, 9, 0, 21, 5);
    QTest::newRow("weekly Sunday, due") << sunday << At(2024, 6, 2, 21, 5) << true;
    QTest::newRow("weekly Sunday, next Sunday") << sunday << At(2024, 6, 9, 21, 5) << true;
    QTest::newRow("weekly Sunday, on Saturday") << sunday << At(2024, 6, 8, 21, 5) << false;
    QTest::newRow("weekly Sunday, on Monday") << sunday << At(2024, 6, 3, 21, 5) << false;
    QTest::newRow("weekly Sunday, other time") << sunday << At(2024, 6, 2, 21, 6) << false;
    QTest::newRow("weekly Saturday, due") << Make(2, 1, 6, 0, 0) << At(2024, 6, 8, 0, 0) << true;
    QTest::newRow("weekly week 7 never") << Make(2, 1, 7, 0, 0) << At(2024, 6, 2, 0, 0) << false;

    // Daily (mode 3) ignores date and week; one second before the minute is still too early.
    const BackupStrategy daily = Make(3, 20, 4, 10, 30);
    QTest::newRow("daily, due") << daily << At(2024, 6, 3, 10, 30) << true;
    QTest::newRow("daily, any day") << daily << At(2023, 12, 31, 10, 30, 45) << true;
    QTest::newRow("daily, a minute early") << daily << At(2024, 6, 3, 10, 29, 59) << false;
    QTest::newRow("daily, same minute other hour") << daily << At(2024, 6, 3, 22, 30) << false;
    QTest::newRow("daily, midnight") << Make(3, 1, 0, 0, 0) << At(2024, 6, 3, 0, 0) << true;

    // Hourly (mode 4) matches the minute alone, in every hour.
    const BackupStrategy hourly = Make(4, 20, 4, 10, 5);
    QTest::newRow("hourly, its hour") << hourly << At(2024, 6, 3, 10, 5) << true;
    QTest::newRow("hourly, another hour") << hourly << At(2024, 6, 3, 3, 5) << true;
    QTest::newRow("hourly, other minute") << hourly << At(2024, 6, 3, 10, 6) << false;

    // Without automatic backups, and for values no dialog writes, nothing is due
    // even when every field matches.
    for (const qint32 mode : {0, 5, -1}) {
        QTest::addRow("mode %d never", mode)
            << Make(mode, 3, 1, 10, 30) << At(2024, 6, 3, 10, 30) << false;
    }
}

void TestScheduler::isDue() {
    QFETCH(BackupStrategy, strategy);
    QFETCH(QDateTime, now);
    QFETCH(bool, due);
    QCOMPARE(IsDue(strategy, now), due);
}

void TestScheduler::weeklyMapsEveryWeekday() {
    const QDate sunday(2024, 6, 2);
    // Checks the anchor first, so the offsets below mean Sunday plus offset days. Week w must be
    // due on day w only, and all 49 pairs are checked.
    QCOMPARE(sunday.dayOfWeek(), int(Qt::Sunday));
    for (int week = 0; week < 7; ++week) {
        for (int offset = 0; offset < 7; ++offset) {
            const QDateTime now(sunday.addDays(offset), QTime(7, 15));
            QVERIFY2(IsDue(Make(2, 1, week, 7, 15), now) == (offset == week),
                     qPrintable(QStringLiteral("week %1 on %2").arg(week).arg(now.toString())));
        }
    }
}

void TestScheduler::monthlyDateMissingFromMonth_data() {
    QTest::addColumn<int>("date");
    QTest::addColumn<QDate>("month");
    QTest::newRow("31 in April") << 31 << QDate(2024, 4, 1);
    QTest::newRow("30 in February of a leap year") << 30 << QDate(2024, 2, 1);
    QTest::newRow("29 in February of a common year") << 29 << QDate(2023, 2, 1);
}

void TestScheduler::monthlyDateMissingFromMonth() {
    QFETCH(int, date);
    QFETCH(QDate, month);
    // Not carried over to the next day or the month's last day: every minute
    // of the month is checked, at several times of day.
    for (const QTime time : {QTime(0, 0), QTime(12, 30), QTime(23, 59)}) {
        // For 31 in April, that is 43200 minutes per time of day, all stepped through in UTC.
        const BackupStrategy strategy = Make(1, date, 0, time.hour(), time.minute());
        for (QDateTime now(month, QTime(0, 0), Qt::UTC); now.date().month() == month.month();
             now = now.addSecs(60))
            QVERIFY2(!IsDue(strategy, now), qPrintable(now.toString(Qt::ISODate)));
        // The same strategy is due in a month that has the day.
        QVERIFY(IsDue(strategy, QDateTime(QDate(2024, 3, date), time)));
    }
}

// Each step is "HH:mm:ss idle|busy fire|-" on one day, 2024-06-03.
void TestScheduler::tick_data() {
    QTest::addColumn<BackupStrategy>("strategy");
    QTest::addColumn<QStringList>("steps");

    // Steps in a row share one scheduler, so each expected fire depends on every earlier step.
    const BackupStrategy daily = Make(3, 1, 0, 10, 30);
    const BackupStrategy hourly = Make(4, 1, 0, 0, 30);
    // Only the first tick in a minute is examined: 10:30:00 fires and the later ticks within 10:30
    // do not.
    QTest::newRow("each minute examined once")
        << daily
        << QStringList{"10:29:59 idle -", "10:30:00 idle fire", "10:30:01 idle -",
                       "10:30:59 idle -", "10:31:00 idle -"};
    // A first tick 58 seconds into the due minute still fires.
    QTest::newRow("first tick late in the minute") << daily << QStringList{"10:30:58 idle fire"};
    // Minute zero fires on the first tick because lastMinute starts at 100, outside 0 to 59.
    QTest::newRow("minute zero on the first tick")
        << Make(4, 1, 0, 0, 0) << QStringList{"09:00:00 idle fire", "09:00:30 idle -"};
    // A due minute met while busy is remembered. It fires at the first idle tick, here 18 minutes
    // later, and only once.
    QTest::newRow("busy at the due minute, pressed when idle")
        << daily << QStringList{"10:30:00 busy -", "10:30:30 busy -",    "10:31:00 busy -",
                                "10:47:00 busy -", "10:48:00 idle fire", "10:48:30 idle -",
                                "10:49:00 idle -"};
    QTest::newRow("busy only for part of the due minute")
        << daily << QStringList{"10:30:00 busy -", "10:30:30 idle fire", "10:30:45 idle -"};
    // Two due minutes, 10:30 and 11:30, pass while busy and give a single press at 11:40; 12:30
    // then fires normally.
    QTest::newRow("two due times while busy, one press")
        << hourly << QStringList{"10:30:00 busy -", "10:31:00 busy -", "11:29:00 busy -",
                                 "11:30:00 busy -", "11:31:00 busy -", "11:40:00 idle fire",
                                 "11:41:00 idle -", "12:29:00 idle -", "12:30:00 idle fire"};
    // The press of a backup that waited does not use up the next due minute.
    QTest::newRow("due minute right after a pending press")
        << hourly
        << QStringList{"10:30:00 busy -", "10:31:00 busy -", "11:29:00 idle fire",
                       "11:30:00 idle fire", "11:30:30 idle -"};
    QTest::newRow("due again while busy after a pending press")
        << hourly
        << QStringList{"10:30:00 busy -", "11:29:00 idle fire", "11:30:00 busy -",
                       "11:35:00 idle fire", "11:36:00 idle -"};
    // After 10:31 the clock reads 09:30, whose minute number differs from the last one, so it
    // fires again.
    QTest::newRow("clock set back an hour after the due minute")
        << hourly << QStringList{"10:30:00 idle fire", "10:31:00 idle -", "09:30:00 idle fire"};
    // Here the minute number stays at 30, so 09:30:20 is not examined. The rows show that only the
    // minute of the hour is compared with lastMinute.
    QTest::newRow("clock set back an hour within the due minute")
        << hourly << QStringList{"10:30:10 idle fire", "09:30:20 idle -", "09:31:00 idle -"};
    QTest::newRow("clock set back a minute")
        << daily << QStringList{"10:30:00 idle fire", "10:31:00 idle -", "10:30:00 idle fire"};
    QTest::newRow("never due without automatic backups")
        << Make(0, 1, 0, 10, 30) << QStringList{"10:30:00 busy -", "10:31:00 idle -"};
}

void TestScheduler::tick() {
    QFETCH(BackupStrategy, strategy);
    QFETCH(QStringList, steps);

    Scheduler scheduler;
    // lastMinute starts at 100, a value no clock minute can have, so the first tick is always
    // examined. Nothing is pending at the start.
    QCOMPARE(scheduler.lastMinute, 100);
    QVERIFY(!scheduler.backupPending);
    for (const QString& step : steps) {
        // Each step has three space-separated words: the time, idle or busy, and fire or -.
        const QStringList words = step.split(QLatin1Char(' '));
        QCOMPARE(words.size(), 3);
        const QTime time = QTime::fromString(words[0], QStringLiteral("HH:mm:ss"));
        QVERIFY(time.isValid());
        const bool busy = words[1] == QLatin1String("busy");
        const bool fire = words[2] == QLatin1String("fire");
        // Every step falls on 2024-06-03, so only the time of day varies.
        QVERIFY2(scheduler.Tick(strategy, QDateTime(QDate(2024, 6, 3), time), busy) == fire,
                 qPrintable(step));
        // Nothing is left waiting once the button has been pressed.
        if (fire)
            QVERIFY2(!scheduler.backupPending, qPrintable(step));
    }
    // Every row ends idle after its last press, so no press may still be owed.
    QVERIFY(!scheduler.backupPending);
}

void TestScheduler::nextDueTime_data() {
    QTest::addColumn<BackupStrategy>("strategy");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("next"); // invalid: never

    const BackupStrategy daily = Make(3, 1, 0, 8, 30);
    QTest::newRow("daily, later today") << daily << At(2024, 5, 15, 7, 0) << At(2024, 5, 15, 8, 30);
    // A time inside the due minute gives the next occurrence, a day later, not the current minute.
    QTest::newRow("daily, within its minute: tomorrow")
        << daily << At(2024, 5, 15, 8, 30, 10) << At(2024, 5, 16, 8, 30);
    QTest::newRow("daily, over the year's end")
        << daily << At(2024, 12, 31, 9, 0) << At(2025, 1, 1, 8, 30);
    QTest::newRow("hourly") << Make(4, 1, 0, 0, 5) << At(2024, 5, 15, 23, 6)
                            << At(2024, 5, 16, 0, 5);
    // 2024-06-03 is a Monday.
    QTest::newRow("weekly Sunday")
        << Make(2, 1, 0, 21, 5) << At(2024, 6, 3, 12, 0) << At(2024, 6, 9, 21, 5);
    // From 2024-03-31 00:01 the next 31st is in May, since April has 30 days.
    QTest::newRow("monthly 31st skips short months")
        << Make(1, 31, 0, 0, 0) << At(2024, 3, 31, 0, 1) << At(2024, 5, 31, 0, 0);
    // 2023 is a common year, so February has no 29th and the next due date is 29 March.
    QTest::newRow("monthly 29th in a common February")
        << Make(1, 29, 0, 12, 0) << At(2023, 1, 29, 13, 0) << At(2023, 3, 29, 12, 0);
    QTest::newRow("none") << Make(0, 1, 0, 0, 0) << At(2024, 5, 15, 7, 0) << QDateTime();
    // Minute 60 and day 32 can never match, so no time is found.
    QTest::newRow("minute out of range")
        << Make(3, 1, 0, 8, 60) << At(2024, 5, 15, 7, 0) << QDateTime();
    QTest::newRow("day out of range")
        << Make(1, 32, 0, 8, 0) << At(2024, 5, 15, 7, 0) << QDateTime();
}

void TestScheduler::nextDueTime() {
    QFETCH(BackupStrategy, strategy);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, next);
    // An empty optional means never and is compared as an invalid QDateTime.
    const std::optional<QDateTime> found = NextDueTime(strategy, now);
    QCOMPARE(found.value_or(QDateTime()), next);
    if (found) // what the check timer would find at that minute
        QVERIFY(IsDue(strategy, *found));
}

QTEST_APPLESS_MAIN(TestScheduler)
// Whether a backup is owed, from the last task's start: the strategy must
// have fallen due after it.
void TestScheduler::backupOwed_data() {
    // A backup is owed when a due minute falls after lastTask and no later than now. An invalid
    // lastTask means no task has run yet.
    QTest::addColumn<BackupStrategy>("strategy");
    QTest::addColumn<QDateTime>("lastTask");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("owed");

    const BackupStrategy daily = Make(3, 1, 0, 10, 30);
    const BackupStrategy hourly = Make(4, 1, 0, 0, 15);
    const BackupStrategy sunday = Make(2, 1, 0, 21, 5); // 2024-06-02 is a Sunday
    // clang-format off
    QTest::newRow("daily, never backed up") << daily << QDateTime() << At(2024, 6, 3, 9, 0) << true;
    // 10:31 is after today's 10:30, so nothing is owed. In the next row, 10:29 is before it, so
    // the 10:30 due minute is owed.
    QTest::newRow("daily, backed up after today's time") << daily << At(2024, 6, 3, 10, 31) << At(2024, 6, 3, 18, 0) << false;
    QTest::newRow("daily, backed up before today's time") << daily << At(2024, 6, 3, 10, 29) << At(2024, 6, 3, 18, 0) << true;
    // The last task ran yesterday at 11:00. At 10:29 today's due minute has not come. At 10:30:05
    // it has, since the due minute counts from its start.
    QTest::newRow("daily, today's time not yet reached") << daily << At(2024, 6, 2, 11, 0) << At(2024, 6, 3, 10, 29) << false;
    QTest::newRow("daily, due this very minute") << daily << At(2024, 6, 2, 11, 0) << At(2024, 6, 3, 10, 30, 5) << true;
    QTest::newRow("daily, two days missed") << daily << At(2024, 6, 1, 11, 0) << At(2024, 6, 3, 9, 0) << true;
    // From 9:20 to 9:59 there is no :15 minute, so nothing is owed; by 10:15 one has passed.
    QTest::newRow("hourly, in the same hour after") << hourly << At(2024, 6, 3, 9, 20) << At(2024, 6, 3, 9, 59) << false;
    QTest::newRow("hourly, the next hour's minute passed") << hourly << At(2024, 6, 3, 9, 20) << At(2024, 6, 3, 10, 15) << true;
    // After Sunday 22:00 the next due time is 2024-06-09 21:05. Saturday 23:00 comes before it and
    // 21:06 after it.
    QTest::newRow("weekly, during the week") << sunday << At(2024, 6, 2, 22, 0) << At(2024, 6, 8, 23, 0) << false;
    QTest::newRow("weekly, next Sunday passed") << sunday << At(2024, 6, 2, 22, 0) << At(2024, 6, 9, 21, 6) << true;
    QTest::newRow("monthly, the month's date passed") << Make(1, 15, 0, 8, 0) << At(2024, 5, 15, 9, 0) << At(2024, 6, 15, 8, 0) << true;
    // Mode 0 is never owed, even when no task has ever run.
    QTest::newRow("no schedule, never backed up") << Make(0, 1, 0, 0, 0) << QDateTime() << At(2024, 6, 3, 9, 0) << false;
    // clang-format on
}

void TestScheduler::backupOwed() {
    QFETCH(BackupStrategy, strategy);
    QFETCH(QDateTime, lastTask);
    QFETCH(QDateTime, now);
    QFETCH(bool, owed);
    QCOMPARE(IsBackupOwed(strategy, lastTask, now), owed);
}

#include "tst_scheduler.moc"
