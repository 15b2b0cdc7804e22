/*
 * Wraps the POSIX file calls the program needs. Each path goes through EncodePath, and each
 * failure comes back as a Result carrying the errno the call left. The replacing writers build the
 * new bytes in a temporary file in the target's folder and close it before renaming it over the
 * target. The same-contents check reads both files side by side in equal chunks.
 */
#include "platform/FileSystem.h"

#include "platform/FileOps.h"

#include "platform/PathCodec.h"

#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvel {

// getcwd with a null buffer and size 0 allocates a buffer as large as the path needs, which is why
// it is freed once decoded.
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
    // With working folder /home/u, "a/./b/../c" becomes "/home/u/a/./b/../c", whose parts reduce
    // to home, u, a, c, giving "/home/u/a/c".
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
            // A ".." at the top is dropped, so "/.." gives "/", and no parts at all also join to
            // "/".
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
    // lstat, so a dangling symbolic link still counts as existing.
    return ::lstat(EncodePath(path).constData(), &st) == 0;
}

bool IsFolder(const QString& path) {
    struct stat st {};
    return ::stat(EncodePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const QString& path) {
    struct stat st {};
    return ::lstat(EncodePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<FileStamp> StampOf(const QString& path) {
    struct stat st {};
    if (::lstat(EncodePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // Each time is whole nanoseconds: 3 s and 5 ns give 3000000005.
    return FileStamp{quint64(st.st_ino), qint64(st.st_size),
                     qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

QByteArray FileStampText(const FileStamp& stamp) {
    return QByteArray::number(stamp.inode) + ' ' + QByteArray::number(stamp.size) + ' ' +
           QByteArray::number(stamp.modifiedNs) + ' ' + QByteArray::number(stamp.changedNs);
}

namespace {

// Done when a call answered 0, else the errno it left.
Result<void> Checked(int answer) {
    if (answer != 0)
        return LastSystemError();
    return {};
}

} // namespace

Result<void> RenameNoReplace(const QString& from, const QString& to) {
    const QByteArray src = EncodePath(from);
    const QByteArray dst = EncodePath(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return {};
    // errno is read before any other call can change it; EEXIST and every other error except
    // EINVAL and ENOSYS is passed on.
    if (errno != EINVAL && errno != ENOSYS)
        return LastSystemError();
    // Some filesystems (FUSE among them) do not know RENAME_NOREPLACE.
    struct stat st {};
    // Anything at the target, even a dangling link, answers EEXIST before the plain rename is
    // tried.
    if (::lstat(dst.constData(), &st) == 0)
        return SystemError(EEXIST);
    return Checked(::rename(src.constData(), dst.constData()));
}

Result<void> RenameReplace(const QString& from, const QString& to) {
    return Checked(::rename(EncodePath(from).constData(), EncodePath(to).constData()));
}

Result<void> DeleteFile(const QString& path) {
    return Checked(::unlink(EncodePath(path).constData()));
}

Result<void> SetMode(const QString& path, unsigned mode) {
    return Checked(::chmod(EncodePath(path).constData(), mode));
}

int FileMode(const QString& path) {
    struct stat st {};
    if (::stat(EncodePath(path).constData(), &st) != 0)
        return -1;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type, so no
    // answer other than -1 is negative.
    return int(st.st_mode & 07777);
}

Result<void> MakeFolders(const QString& path) {
    const QByteArray bytes = EncodePath(path);
    // Each '/' position and the end of the path give a prefix; starting at 1 skips the leading
    // '/'. For "/a/b", mkdir runs on "/a", then "/a/b".
    for (qsizetype i = 1; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes.at(i) != '/')
            continue;
        const QByteArray prefix = bytes.left(i);
        if (::mkdir(prefix.constData(), 0777) != 0 && errno != EEXIST)
            return LastSystemError();
    }
    struct stat st {};
    // EEXIST is accepted at every level even when a file stands there, so only this last stat
    // proves the whole path is a folder.
    if (::stat(bytes.constData(), &st) != 0)
        return LastSystemError();
    if (!S_ISDIR(st.st_mode))
        return SystemError(ENOTDIR);
    return {};
}

Result<void> WriteFileReplacing(const QString& path, const QByteArray& bytes, unsigned mode,
                                WriteFlush flush) {
    const QByteArray target = EncodePath(path);
    // The temporary sits in the target's folder so the rename stays on one filesystem. With no '/'
    // at all, left(0) is empty and it lands in the working folder. mkostemp rewrites the X's in
    // place, so temporary then holds the real name.
    QByteArray temporary = target.left(target.lastIndexOf('/') + 1) + ".QuorvelBackup.XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return LastSystemError();
    Result<void> done = WriteAll(fd, bytes.constData(), bytes.size());
    if (done)
        done = Checked(::fchmod(fd, mode_t(mode)));
    if (done && flush == WriteFlush::Flushed)
        done = Checked(::fsync(fd));
    // close always runs, but its error replaces only a success, so the first failure is the one
    // reported.
    if (const Result<void> closed = Checked(::close(fd)); done && !closed)
        done = closed;
    if (done)
        done = Checked(::rename(temporary.constData(), target.constData()));
    // On any failure the temporary is removed and the target is left as it was.
    if (!done)
        ::unlink(temporary.constData());
    return done;
}

Result<void> CopyFileReplacing(const QString& source, const QString& target) {
    const QByteArray from = EncodePath(source);
    const QByteArray to = EncodePath(target);
    const QByteArray temporary = to + ".part";
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return LastSystemError();
    ::unlink(temporary.constData());
    const int out =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        const SystemError error = LastSystemError();
        ::close(in);
        return error;
    }
    Result<void> done;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        // An interrupted read is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            done = LastSystemError(); // a read error is no end of file
            break;
        }
        if (n == 0)
            break;
        done = WriteAll(out, buffer, n);
        if (!done)
            break;
    }
    ::close(in);
    // fsync and close run even after a failed copy so the descriptor is released. The copy keeps
    // the 0600 it was created with.
    if (const Result<void> synced = Checked(::fsync(out)); done && !synced)
        done = synced;
    if (const Result<void> closed = Checked(::close(out)); done && !closed)
        done = closed;
    if (done)
        done = Checked(::rename(temporary.constData(), to.constData()));
    if (!done)
        ::unlink(temporary.constData());
    return done;
}

QString WithTrailingSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')))
        folder.append(QLatin1Char('/'));
    return folder;
}

QString FreeFileName(const QString& folder, const QString& base, const QString& ext) {
    QString candidate = folder + base + ext;
    // For folder "/x/", base "log" and ext ".txt": "/x/log.txt", then "/x/log(2).txt",
    // "/x/log(3).txt" … until one is free. The folder must end in '/'.
    for (int n = 2; PathExists(candidate); ++n)
        candidate = folder + base + QStringLiteral("(%1)").arg(n) + ext;
    return candidate;
}

Result<bool> SameFileContents(const QString& first, const QString& second) {
    const int a = ::open(EncodePath(first).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (a < 0)
        return LastSystemError();
    const int b = ::open(EncodePath(second).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (b < 0) {
        const SystemError error = LastSystemError();
        ::close(a);
        return error;
    }
    // Reads a whole buffer unless the end comes first.
    const auto fill = [](int fd, char* buffer, std::size_t size) -> ssize_t {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd, buffer + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            done += std::size_t(n);
        }
        return ssize_t(done);
    };
    Result<bool> same = true;
    static constexpr std::size_t kChunk = 1 << 16;
    std::vector<char> left(kChunk), right(kChunk);
    for (;;) {
        const ssize_t n = fill(a, left.data(), kChunk);
        // The second file is not read once the first fails, and errno still holds the first
        // failure.
        const ssize_t m = n < 0 ? 0 : fill(b, right.data(), kChunk);
        if (n < 0 || m < 0) {
            same = LastSystemError();
            break;
        }
        // fill returns short only at end of file, so two equal files give equal chunk lengths:
        // 70000 bytes each give 65536, then 4464, then 0. Lengths of 65536 and 100 differ, so the
        // answer is false.
        if (n != m || std::memcmp(left.data(), right.data(), std::size_t(n)) != 0) {
            same = false;
            break;
        }
        // Both reached the end with equal bytes.
        if (n == 0)
            break;
    }
    ::close(a);
    ::close(b);
    return same;
}

} // namespace quorvel
