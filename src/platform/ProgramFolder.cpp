#include "platform/ProgramFolder.h"

#include "platform/FileSystem.h"
#include "platform/PathCodec.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#ifndef QUORVEL_DATA_FROM_BIN
#define QUORVEL_DATA_FROM_BIN "../share/QuorvelBackup"
#endif

namespace quorvel {

namespace {

QMutex folderMutex;
QString programFolder; // empty until first use

bool IsWritableFolder(const QString& folder) {
    return ::access(EncodePath(folder).constData(), W_OK | X_OK) == 0;
}

QString FolderOf(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString UserDataFolder() {
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // The base directory specification ignores a relative value.
    if (dataHome.isEmpty() || !dataHome.startsWith(QLatin1Char('/')))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return WithTrailingSlash(dataHome) + QStringLiteral("QuorvelBackup/");
}

// A folder as the system resolves it, or cleaned as written when it cannot
// be resolved.
QString ResolvedFolder(const QString& folder) {
    char resolved[PATH_MAX];
    if (!folder.isEmpty() && ::realpath(EncodePath(folder).constData(), resolved))
        return WithTrailingSlash(DecodePath(QByteArray(resolved)));
    return WithTrailingSlash(QDir::cleanPath(folder));
}

} // namespace

bool SameProgramFolder(const QString& a, const QString& b) {
    return !a.isEmpty() && !b.isEmpty() && ResolvedFolder(a) == ResolvedFolder(b);
}

QString ExecutablePath() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return DecodePath(QByteArray(buffer, int(n)));
}

QString InstalledDataFolderFor(const QString& executable) {
    const QString bin = FolderOf(executable);
    if (bin.isEmpty())
        return {};
    return WithTrailingSlash(QDir::cleanPath(bin + QStringLiteral(QUORVEL_DATA_FROM_BIN)));
}

bool IsInstalledExecutable(const QString& executable) {
    const QString data = InstalledDataFolderFor(executable);
    return !data.isEmpty() && IsRegularFile(data + QLatin1String(kInstalledMarkerName));
}

QString LocateProgramFolderFor(const QString& executable) {
    QString folder = qEnvironmentVariable("QUORVEL_HOME");
    if (folder.isEmpty()) {
        const QString exeFolder = FolderOf(executable);
        if (!exeFolder.isEmpty() && !IsInstalledExecutable(executable) &&
            IsWritableFolder(exeFolder))
            folder = exeFolder;
        else
            folder = UserDataFolder();
    }
    return WithTrailingSlash(QDir::cleanPath(QDir(folder).absolutePath()));
}

QString LocateProgramFolder() {
    return LocateProgramFolderFor(ExecutablePath());
}

namespace {

// Creates path and every missing parent with mode 0700; folders that exist
// keep their mode.
void MakePrivateFolders(const QString& path) {
    const QByteArray bytes = EncodePath(path);
    for (qsizetype i = 1; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes.at(i) == '/')
            (void)::mkdir(bytes.left(i).constData(), 0700); // an existing one is fine
    }
}

} // namespace

QString ResolveProgramFolderFor(const QString& executable) {
    const QString folder = LocateProgramFolderFor(executable);
    // The catalogue, its password and the logs are the user's alone: the
    // folder and any parent made for it are closed to others, as XDG asks.
    MakePrivateFolders(folder);
    return folder;
}

QString ResolveProgramFolder() {
    return ResolveProgramFolderFor(ExecutablePath());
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
