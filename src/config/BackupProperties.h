#pragma once

#include "config/BackupStrategy.h"

#include <QString>
#include <QtGlobal>

namespace quorvel {

// The program's one settings record.
struct BackupProperties {
    BackupStrategy strategy;
    QString asSourceDirectory;      // the source list text
    QString asDestinationDirectory; // the target folder, ending with "/"
    bool isMin = false;             // start with the window hidden in the tray
    bool isTop = true;              // keep the window above others
    qint32 DestinationSerialNumber = 0;
    QString asDBKey; // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", identity of the catalogue
    // A replaced copy moves into the versions folder of its task.
    bool keepVersions = true;
    // Versions of tasks older than this many days go; 0: only when the
    // space is needed.
    qint32 versionDays = 0;
    // The desktop program's read check of the backup disk after a backup,
    // every so many days; 0 (the default, and a catalogue without the row)
    // is off. Stored as the SystemInfo row "diskCheckDays" only while on.
    qint32 diskCheckDays = 0;
    // The desktop program starts a due backup when the target's disk is
    // mounted. Stored as the SystemInfo row "autoBackupOnArrival"; settings
    // without the row read off, the first settings of a new catalogue on.
    bool backupOnDiskArrival = false;
};

// The defaults, with a freshly generated catalogue key.
BackupProperties DefaultBackupProperties();

} // namespace quorvel
