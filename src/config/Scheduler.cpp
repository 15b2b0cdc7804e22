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
