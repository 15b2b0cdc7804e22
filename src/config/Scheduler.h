#pragma once

#include "config/BackupStrategy.h"

#include <QDateTime>

namespace quorvel {

// Whether the strategy falls due at this minute.
bool IsDue(const BackupStrategy& strategy, const QDateTime& now);

// The scheduler's memory: the minute last examined (100 = none yet) and a
// backup that fell due while the window was busy.
struct Scheduler {
    int lastMinute = 100;
    bool backupPending = false;

    // One tick of the check timer; true when "立即备份" is to be pressed now.
    bool Tick(const BackupStrategy& strategy, const QDateTime& now, bool busy);
};

} // namespace quorvel
