#include "platform/Autostart.h"

#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

bool SetAutostart(bool on, const QString& executable) {
    const QString path = AutostartEntryPath();
    if (!on) {
        QFile::remove(path);
        return AutostartEnabled();
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return AutostartEnabled();
    const QByteArray entry = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Quorvel文件快备\n"
                             "Exec=" +
                             DesktopExecQuoted(executable).toUtf8() +
                             "\n"
                             "X-GNOME-Autostart-enabled=true\n";
    file.write(entry);
    file.commit();
    return AutostartEnabled();
}

} // namespace quorvel
