#pragma once

#include <QDateTime>

namespace quorvel {

// The scheduled read check of the backup disk: every so many days
// (BackupProperties::diskCheckDays), after a backup, the desktop program
// reads the copies on the target disk and compares their digests. The end of
// the last full check is the SystemInfo row "lastDiskCheck"
// ("yyyy-mm-dd hh:nn:ss").

inline constexpr int kMostDiskCheckDays = 365;

// When the last full check ended; invalid when never (or unreadable).
// Raises on a failed statement.
QDateTime LoadLastDiskCheck();
// Stores the time the last full check ended. Raises on a failed statement.
void SaveLastDiskCheck(const QDateTime& time);

// Whether a check every days (0 off) is due at now, the last having ended
// at last.
bool DiskCheckDue(int days, const QDateTime& last, const QDateTime& now);

} // namespace quorvel
