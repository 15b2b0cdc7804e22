#include "FileSystem.h"

#include "PathCodec.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

bool PathExists(const QString& path) {
    struct stat st {};
    return ::lstat(EncodePath(path).constData(), &st) == 0;
}

bool IsRegularFile(const QString& path) {
    struct stat st {};
    return ::lstat(EncodePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RenameNoReplace(const QString& from, const QString& to) {
    const QByteArray src = EncodePath(from);
    const QByteArray dst = EncodePath(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // Some filesystems (FUSE among them) do not know RENAME_NOREPLACE.
    struct stat st {};
    if (::lstat(dst.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(src.constData(), dst.constData()) == 0;
}

bool RenameReplace(const QString& from, const QString& to) {
    return ::rename(EncodePath(from).constData(), EncodePath(to).constData()) == 0;
}

bool DeleteFile(const QString& path) {
    return ::unlink(EncodePath(path).constData()) == 0;
}

bool SetMode(const QString& path, unsigned mode) {
    return ::chmod(EncodePath(path).constData(), mode) == 0;
}

int FileMode(const QString& path) {
    struct stat st {};
    if (::stat(EncodePath(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QString WithTrailingSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')))
        folder.append(QLatin1Char('/'));
    return folder;
}

QString FreeFileName(const QString& folder, const QString& base, const QString& ext) {
    QString candidate = folder + base + ext;
    for (int n = 2; PathExists(candidate); ++n)
        candidate = folder + base + QStringLiteral("(%1)").arg(n) + ext;
    return candidate;
}

} // namespace quorvel
