#include "platform/ReadThrough.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace quorvel {

namespace {

constexpr std::size_t kChunk = 4 * 1024 * 1024;

} // namespace

ReadThroughResult ReadThrough(const Folder& folder, const QByteArray& name,
                              const std::function<bool(qint64, qint64)>& progress) {
    ReadThroughResult result;
    if (!folder.IsOpen()) {
        result.error = folder.Error() ? folder.Error() : EBADF;
        return result;
    }
    const int fd = ::openat(folder.fd(), name.constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.error = errno ? errno : EINVAL;
        ::close(fd);
        return result;
    }
    // Clean cached pages go, so the reads below reach the disk.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<char> buffer(kChunk);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.error = errno;
            break;
        }
        if (n == 0)
            break;
        result.bytes += n;
        if (progress && !progress(result.bytes, st.st_size)) {
            result.stopped = true;
            break;
        }
    }
    ::close(fd);
    return result;
}

} // namespace quorvel
