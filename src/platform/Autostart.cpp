#include "platform/Autostart.h"

#include "platform/FileSystem.h"
#include "platform/PathCodec.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

QString DesktopExecQuoted(const QString& path) {
    QString quoted;
    for (const QChar c : path) {
        // Inside double quotes: ", `, $ and \ are escaped with a backslash.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // The desktop-entry string rules turn each backslash into two again, and
    // a field code needs its percent sign doubled.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

Result<void> ChangeAutostart(bool on, const QString& executable) {
    const QString path = AutostartEntryPath();
    if (!on) {
        if (::unlink(EncodePath(path).constData()) != 0 && errno != ENOENT)
            return LastSystemError();
        return {};
    }
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
    if (const Result<void> made = MakeFolders(folder); !made)
        return made;
    const QByteArray entry = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Quorvel文件快备\n"
                             "Exec=" +
                             DesktopExecQuoted(executable).toUtf8() +
                             "\n"
                             "X-GNOME-Autostart-enabled=true\n";
    return WriteFileReplacing(path, entry, 0644);
}

// Kept for callers above until they move.
int SetAutostart(bool on, const QString& executable) {
    return ErrorCode(ChangeAutostart(on, executable));
}

} // namespace quorvel
