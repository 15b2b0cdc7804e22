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
};

// The defaults, with a freshly generated catalogue key.
BackupProperties DefaultBackupProperties();

} // namespace quorvel
