#include "platform/ProgramFolder.h"

#include "platform/FileSystem.h"
#include "platform/PathCodec.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

#include <unistd.h>

namespace quorvel {

namespace {

QMutex folderMutex;
QString programFolder; // empty until first use

bool IsWritableFolder(const QString& folder) {
    return ::access(EncodePath(folder).constData(), W_OK | X_OK) == 0;
}

} // namespace

QString ExecutablePath() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return DecodePath(QByteArray(buffer, int(n)));
}

QString ResolveProgramFolder() {
    QString folder = qEnvironmentVariable("QUORVEL_HOME");
    if (folder.isEmpty()) {
        const QString exe = ExecutablePath();
        const QString exeFolder = exe.left(exe.lastIndexOf(QLatin1Char('/')) + 1);
        if (!exeFolder.isEmpty() && IsWritableFolder(exeFolder)) {
            folder = exeFolder;
        } else {
            QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
            if (dataHome.isEmpty())
                dataHome = QDir::homePath() + QStringLiteral("/.local/share");
            folder = WithTrailingSlash(dataHome) + QStringLiteral("QuorvelBackup/");
        }
    }
    folder = WithTrailingSlash(QDir::cleanPath(QDir(folder).absolutePath()));
    QDir().mkpath(folder);
    return folder;
}

QString ProgramFolder() {
    QMutexLocker lock(&folderMutex);
    if (programFolder.isEmpty())
        programFolder = ResolveProgramFolder();
    return programFolder;
}

void SetProgramFolder(const QString& folder) {
    QMutexLocker lock(&folderMutex);
    programFolder = WithTrailingSlash(folder);
}

} // namespace quorvel
