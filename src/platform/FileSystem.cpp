#include "platform/FileSystem.h"

#include "platform/FileOps.h"

#include "platform/PathCodec.h"

#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

QString CurrentFolder() {
    char* folder = ::getcwd(nullptr, 0);
    if (!folder)
        return {};
    const QString text = DecodePath(QByteArray(folder));
    ::free(folder);
    return text;
}

QString AbsolutePathOf(const QString& path) {
    QString full = path;
    if (!full.startsWith(QLatin1Char('/'))) {
        const QString folder = CurrentFolder();
        if (folder.isEmpty())
            return {};
        full = folder + QLatin1Char('/') + full;
    }
    QStringList parts;
    for (const QString& part : full.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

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

bool MakeFolders(const QString& path) {
    const QByteArray bytes = EncodePath(path);
    for (qsizetype i = 1; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes.at(i) != '/')
            continue;
        const QByteArray prefix = bytes.left(i);
        if (::mkdir(prefix.constData(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    if (::stat(bytes.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

int WriteFileReplacing(const QString& path, const QByteArray& bytes, unsigned mode) {
    const QByteArray target = EncodePath(path);
    QByteArray temporary = target.left(target.lastIndexOf('/') + 1) + ".QuorvelBackup.XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    if (!WriteAll(fd, bytes.constData(), bytes.size()))
        error = errno;
    if (error == 0 && ::fchmod(fd, mode_t(mode)) != 0)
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

bool CopyFileReplacing(const QString& source, const QString& target) {
    const QByteArray from = EncodePath(source);
    const QByteArray to = EncodePath(target);
    const QByteArray temporary = to + ".part";
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;
    ::unlink(temporary.constData());
    const int out =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false; // a read error is no end of file
            break;
        }
        if (n == 0)
            break;
        if (!WriteAll(out, buffer, n)) {
            ok = false;
            break;
        }
    }
    ::close(in);
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ok = ok && ::rename(temporary.constData(), to.constData()) == 0;
    if (!ok)
        ::unlink(temporary.constData());
    return ok;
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
