#include "config/Scheduler.h"

namespace quorvel {

bool IsDue(const BackupStrategy& s, const QDateTime& now) {
    const QDate date = now.date();
    const QTime time = now.time();
    switch (s.mode) {
    case 1:
        return date.day() == s.date && time.hour() == s.hour && time.minute() == s.minute;
    case 2:
        // Qt counts Monday 1 … Sunday 7; the strategy Sunday 0 … Saturday 6.
        return date.dayOfWeek() % 7 == s.week && time.hour() == s.hour && time.minute() == s.minute;
    case 3:
        return time.hour() == s.hour && time.minute() == s.minute;
    case 4:
        return time.minute() == s.minute;
    default:
        return false;
    }
}

std::optional<QDateTime> NextDueTime(const BackupStrategy& strategy, const QDateTime& now) {
    // Every mode falls due only at its minute; a year and a month of days
    // holds every day of the month and of the week.
    if (strategy.minute < 0 || strategy.minute > 59)
        return std::nullopt;
    const QDateTime thisMinute(now.date(), QTime(now.time().hour(), now.time().minute()));
    for (int day = 0; day <= 400; ++day) {
        const QDate date = now.date().addDays(day);
        for (int hour = 0; hour < 24; ++hour) {
            const QDateTime candidate(date, QTime(hour, strategy.minute));
            if (candidate > thisMinute && IsDue(strategy, candidate))
                return candidate;
        }
    }
    return std::nullopt;
}

std::optional<QDateTime> PreviousDueTime(const BackupStrategy& strategy, const QDateTime& now) {
    if (strategy.minute < 0 || strategy.minute > 59)
        return std::nullopt;
    const QDateTime thisMinute(now.date(), QTime(now.time().hour(), now.time().minute()));
    for (int day = 0; day <= 400; ++day) {
        const QDate date = now.date().addDays(-day);
        for (int hour = 23; hour >= 0; --hour) {
            const QDateTime candidate(date, QTime(hour, strategy.minute));
            if (candidate <= thisMinute && IsDue(strategy, candidate))
                return candidate;
        }
    }
    return std::nullopt;
}

bool IsBackupOwed(const BackupStrategy& strategy, const QDateTime& lastTask, const QDateTime& now) {
    const std::optional<QDateTime> due = PreviousDueTime(strategy, now);
    return due && (!lastTask.isValid() || lastTask < *due);
}

bool Scheduler::Tick(const BackupStrategy& strategy, const QDateTime& now, bool busy) {
    // Every new minute value is examined, also while a backup is waiting:
    // otherwise the minute the wait began stays "examined" and its next
    // occurrence is skipped.
    const int minute = now.time().minute();
    if (minute != lastMinute) {
        lastMinute = minute;
        if (IsDue(strategy, now))
            backupPending = true;
    }
    if (!backupPending || busy)
        return false;
    backupPending = false;
    return true;
}

} // namespace quorvel
