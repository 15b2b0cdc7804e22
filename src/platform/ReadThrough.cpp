/*
 * Reads a file named inside an open Folder from start to end through the reader's one buffer,
 * feeding each chunk to a ContentDigest when one was asked for. It reports the errno, the bytes
 * read, whether progress stopped the read, and the digest. Descriptor closes the file on every
 * return path. ReadThrough builds a throwaway ThroughReader for a single file, while a kept reader
 * reuses its buffer and digest across files.
 */
#include "platform/ReadThrough.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

// Each read asks for at most 4 MiB.
constexpr std::size_t kChunk = 4 * 1024 * 1024;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

ThroughReader::ThroughReader(bool digest) : buffer_(kChunk) {
    if (digest)
        digest_.emplace();
}

ReadThroughResult ThroughReader::Read(const Folder& folder, const QByteArray& name,
                                      const std::function<bool(qint64, qint64)>& progress) {
    ReadThroughResult result;
    if (!folder.IsOpen()) {
        // A folder that failed to open passes on its own error; one with none recorded gives
        // EBADF.
        result.error = folder.Error() ? folder.Error() : EBADF;
        return result;
    }
    const Descriptor file(::openat(folder.fd(), name.constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        result.error = errno;
        return result;
    }
    const int fd = file.get();
    struct stat st {};
    // A device, fifo or other file that is not regular ends here; O_NONBLOCK on the open keeps
    // such a file from blocking before this check.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // When errno is 0 the result still carries EINVAL, so an error of 0 keeps meaning the end
        // was reached.
        result.error = errno ? errno : EINVAL;
        return result;
    }
    // Clean cached pages go, so the reads below reach the disk.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Reset clears whatever the previous file fed into the shared digest.
    if (digest_)
        digest_->Reset();
    const std::size_t chunk = std::min(buffer_.size(), kChunk);
    for (;;) {
        const ssize_t n = ::read(fd, buffer_.data(), chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.error = errno;
            break;
        }
        if (n == 0)
            break;
        if (digest_)
            digest_->Add(buffer_.data(), std::size_t(n));
        // What was read is not needed again.
        ::posix_fadvise(fd, result.bytes, n, POSIX_FADV_DONTNEED);
        // bytes grows only after the fadvise above, which needs the offset where this chunk began:
        // a second 4 MiB chunk drops offsets 4194304 to 8388607.
        result.bytes += n;
        // progress sees the size fstat gave before the loop; the loop itself reads until read
        // returns 0, whatever that size was.
        if (progress && !progress(result.bytes, st.st_size)) {
            result.stopped = true;
            break;
        }
    }
    // A digest comes back only for a read that reached the end, so a partial file never carries
    // one.
    if (digest_ && result.error == 0 && !result.stopped)
        result.digest = digest_->Result();
    return result;
}

ReadThroughResult ReadThrough(const Folder& folder, const QByteArray& name,
                              const std::function<bool(qint64, qint64)>& progress) {
    ThroughReader reader;
    return reader.Read(folder, name, progress);
}

} // namespace quorvel
