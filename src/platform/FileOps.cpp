/*
 * Small helpers on paths encoded by EncodePath: a file's size, read and write loops that retry
 * after EINTR, reading a file's start, removing a possibly read-only file, and turning file times
 * into local time. The time conversions drop sub-second parts and clamp a seconds value of 60 to
 * 59.
 */
#include "platform/FileOps.h"

#include "platform/PathCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

qint64 FileSize64(const QString& path) {
    struct stat st {};
    // stat follows a final link, so this is the size of its target.
    if (::stat(EncodePath(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_size);
}

Result<void> WriteAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing returns ENOSPC rather than looping forever.
        if (n == 0)
            return SystemError(ENOSPC);
        if (n < 0)
            return LastSystemError();
        data += n;
        size -= n;
    }
    return {};
}

Result<qsizetype> ReadSome(int fd, char* data, qsizetype size) {
    for (;;) {
        const ssize_t n = ::read(fd, data, size_t(size));
        if (n >= 0)
            return qsizetype(n);
        if (errno != EINTR)
            return LastSystemError();
    }
}

Result<QByteArray> ReadFileStart(const QString& path, qsizetype count) {
    const int fd = ::open(EncodePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return LastSystemError();
    QByteArray bytes(count, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < count) {
        const Result<qsizetype> n = ReadSome(fd, bytes.data() + done, count - done);
        if (!n) {
            ::close(fd);
            return n.error();
        }
        if (*n == 0)
            break;
        done += *n;
    }
    ::close(fd);
    // The buffer shrinks to what was read: count 4096 on a 100-byte file gives 100 bytes.
    bytes.truncate(done);
    return bytes;
}

RemoveResult RemoveFile(const QString& path) {
    const QByteArray bytes = EncodePath(path);
    struct stat st {};
    // Any lstat failure counts as nothing to remove.
    if (::lstat(bytes.constData(), &st) != 0)
        return RemoveResult::Removed;
    // Read-only means nothing to unlink on Linux; the attribute step is
    // making the file writable for its owner.
    if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0 &&
        ::chmod(bytes.constData(), (st.st_mode & 07777) | S_IWUSR) != 0)
        return RemoveResult::AttributesFailed;
    // unlink removes a link itself; ENOENT here means the file is already gone, so it counts as
    // removed.
    if (::unlink(bytes.constData()) != 0)
        return errno == ENOENT ? RemoveResult::Removed : RemoveResult::DeleteFailed;
    return RemoveResult::Removed;
}

QDateTime FileTimeToDateTime(std::time_t seconds, long nanoseconds) {
    Q_UNUSED(nanoseconds); // milliseconds and below are dropped
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr)
        return {};
    // A seconds value of 60 is clamped to 59 because QTime takes at most 59.
    return QDateTime(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                     QTime(local.tm_hour, local.tm_min, qMin(local.tm_sec, 59)));
}

qint64 LocalTimeKey(std::time_t seconds) {
    std::tm t{};
    if (::localtime_r(&seconds, &t) == nullptr)
        return -1;
    // Each field after the year takes two decimal digits, so comparing the numbers orders them as
    // the times themselves.
    return ((((qint64(t.tm_year + 1900) * 100 + t.tm_mon + 1) * 100 + t.tm_mday) * 100 +
             t.tm_hour) *
                100 +
            t.tm_min) *
               100 +
           qMin(t.tm_sec, 59);
}

QDateTime FileWriteTime(const QString& path) {
    struct stat st {};
    if (::lstat(EncodePath(path).constData(), &st) != 0)
        return {};
    // Uses lstat above, so a link's own time is read.
    return FileTimeToDateTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

} // namespace quorvel
