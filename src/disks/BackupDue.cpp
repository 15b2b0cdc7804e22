/*
 * Decides whether a scheduled backup is owed by taking the latest task start the disk register
 * records and passing it to IsBackupOwed.
 */
#include "disks/BackupDue.h"

#include "config/Scheduler.h"
#include "disks/DiskRegister.h"

namespace quorvel {

QDateTime LatestBackupTask(const QString& connectionString) {
    QDateTime last;
    // A register that cannot be read is treated as empty, which leaves last invalid.
    for (const DiskRecord& record :
         ReadDiskRecords(connectionString, OlderCopyCount::Skipped).value_or(QList<DiskRecord>{}))
        if (record.lastBackup.isValid() && (!last.isValid() || record.lastBackup > last))
            last = record.lastBackup;
    return last;
}

bool BackupDueNow(const BackupStrategy& strategy, const QDateTime& now,
                  const QString& connectionString) {
    return IsBackupOwed(strategy, LatestBackupTask(connectionString), now);
}

} // namespace quorvel
