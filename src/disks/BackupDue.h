#pragma once

#include "catalogue/CatalogueStore.h"
#include "config/BackupStrategy.h"

#include <QDateTime>
#include <QString>

namespace quorvel {

// The start of the latest task that reached a backup disk, as the disk
// register records it; invalid when none did or the register cannot be read.
QDateTime LatestBackupTask(const QString& connectionString = CatalogueConnectionString());

// Whether the schedule owes a backup now: it fell due since the latest task
// that reached a backup disk (the scheduler's own minutes, IsBackupOwed).
bool BackupDueNow(const BackupStrategy& strategy, const QDateTime& now,
                  const QString& connectionString = CatalogueConnectionString());

} // namespace quorvel
