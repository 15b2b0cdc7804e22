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

namespace {

// Writes bytes to a new file beside path, flushes it to the disk and renames
// it into place, so the entry is either the old one or the complete new one.
int WriteReplacing(const QString& path, const QByteArray& bytes) {
    const QByteArray target = EncodePath(path);
    QByteArray temporary = target.left(target.lastIndexOf('/') + 1) + ".QuorvelBackup.XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return errno;
    int error = 0;
    for (qsizetype done = 0; done < bytes.size() && error == 0;) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            done += n;
    }
    if (error == 0 && ::fchmod(fd, 0644) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temporary.constData());
    return error;
}

} // namespace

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

int SetAutostart(bool on, const QString& executable) {
    const QString path = AutostartEntryPath();
    if (!on) {
        if (::unlink(EncodePath(path).constData()) != 0 && errno != ENOENT)
            return errno;
        return 0;
    }
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
    errno = 0;
    if (!MakeFolders(folder))
        return errno != 0 ? errno : ENOTDIR;
    const QByteArray entry = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Quorvel文件快备\n"
                             "Exec=" +
                             DesktopExecQuoted(executable).toUtf8() +
                             "\n"
                             "X-GNOME-Autostart-enabled=true\n";
    return WriteReplacing(path, entry);
}

} // namespace quorvel
