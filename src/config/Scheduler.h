#pragma once

#include "config/BackupStrategy.h"

#include <QDateTime>

#include <optional>

namespace quorvel {

// Whether the strategy falls due at this minute.
bool IsDue(const BackupStrategy& strategy, const QDateTime& now);

// The first minute after the one now is in at which the strategy falls due
// (what the check timer would find, while the program runs); nothing when it
// never does.
std::optional<QDateTime> NextDueTime(const BackupStrategy& strategy, const QDateTime& now);

// The latest minute, now's own included, at which the strategy fell due;
// nothing when it never does.
std::optional<QDateTime> PreviousDueTime(const BackupStrategy& strategy, const QDateTime& now);

// Whether a backup is owed: the strategy fell due since the last task
// started (an invalid lastTask: none ever ran). With no schedule nothing is
// owed.
bool IsBackupOwed(const BackupStrategy& strategy, const QDateTime& lastTask, const QDateTime& now);

// The scheduler's memory: the minute last examined (100 = none yet) and a
// backup that fell due while the window was busy.
struct Scheduler {
    int lastMinute = 100;
    bool backupPending = false;

    // One tick of the check timer; true when "立即备份" is to be pressed now.
    bool Tick(const BackupStrategy& strategy, const QDateTime& now, bool busy);
};

} // namespace quorvel
