#include "Autostart.h"

#include "FileSystem.h"

#include <QDir>

namespace quorvel {

QString AutostartEntryPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/QuorvelBackup.desktop");
}

bool AutostartEnabled() {
    return PathExists(AutostartEntryPath());
}

} // namespace quorvel
