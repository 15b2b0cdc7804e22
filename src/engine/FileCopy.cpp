#include "engine/FileCopy.h"

#include "engine/WindowMessages.h"
#include "platform/PathCodec.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

bool BackupStop = false;
bool RestoreStop = false;

namespace {

constexpr qint64 kChunk = 4 * 1024 * 1024;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }
    void Reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

void Pump(const EventPump& pump) {
    if (pump)
        pump();
    else
        QCoreApplication::processEvents();
}

void PostPercent(const CopyControl& control, int percent) {
    if (control.window)
        QCoreApplication::postEvent(control.window, new WindowMessage(MSG_FILE_PROGRESS, percent));
}

// Moves up to count bytes; copy_file_range within one filesystem, plain
// read/write otherwise. Answers the bytes moved, 0 at the end, -1 on error.
ssize_t MoveChunk(int in, int out, qint64 count, bool& sameFs, QByteArray& buffer) {
    if (sameFs) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(count), 0);
        if (n >= 0)
            return n;
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
            return -1;
        sameFs = false;
    }
    // The buffer is made only when needed, no larger than the file.
    if (buffer.isEmpty())
        buffer.resize(qsizetype(qBound<qint64>(64 * 1024, count, kChunk)));
    ssize_t n;
    do
        n = ::read(in, buffer.data(), size_t(qMin<qint64>(count, buffer.size())));
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return n;
    for (ssize_t written = 0; written < n;) {
        const ssize_t w = ::write(out, buffer.constData() + written, size_t(n - written));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return -1;
        written += w;
    }
    return n;
}

} // namespace

bool CopyFileWithProgress(const QString& source, const QString& target, const CopyControl& control,
                          const EventPump& pump) {
    const QByteArray sourceBytes = EncodePath(source);
    const QByteArray targetBytes = EncodePath(target);
    // O_NONBLOCK keeps a FIFO that replaced the file from blocking the run;
    // fstat then makes sure a regular file was opened.
    FileDescriptor in(
        ::open(sourceBytes.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Pump(pump);
        return false;
    }
    {
        struct stat existing {};
        if (::lstat(targetBytes.constData(), &existing) == 0) {
            Pump(pump);
            return false; // never replace what is there
        }
    }
    const qsizetype slash = targetBytes.lastIndexOf('/');
    QByteArray temporary =
        targetBytes.left(slash + 1) + '.' + targetBytes.mid(slash + 1) + ".XXXXXX";
    FileDescriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (out.get() < 0) {
        Pump(pump);
        return false;
    }
    bool ok = true;
    bool sameFs = true;
    QByteArray buffer;
    const qint64 total = st.st_size;
    qint64 done = 0;
    if (total == 0)
        PostPercent(control, 100);
    for (;;) {
        if (control.Stopped()) {
            Pump(pump);
            ok = false;
            break;
        }
        const ssize_t n =
            MoveChunk(in.get(), out.get(), total > done ? qMin(total - done, kChunk) : kChunk,
                      sameFs, buffer);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        done += n;
        PostPercent(control, total > 0 ? int(qMin<qint64>(done, total) * 100 / total) : 100);
        Pump(pump);
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (ok) {
        // FAT and some FUSE filesystems keep no modes; that is no failure.
        if (::fchmod(out.get(), st.st_mode & 07777) != 0 && errno != EPERM && errno != ENOSYS &&
            errno != EOPNOTSUPP)
            ok = false;
        if (ok && ::futimens(out.get(), times) != 0 && errno != EPERM && errno != ENOSYS &&
            errno != EOPNOTSUPP)
            ok = false;
    }
    ok = out.Close() && ok;
    if (ok) {
        if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, targetBytes.constData(),
                        RENAME_NOREPLACE) != 0) {
            struct stat existing {};
            // FUSE answers EINVAL: check, then a plain rename.
            ok = (errno == EINVAL || errno == ENOSYS) &&
                 ::lstat(targetBytes.constData(), &existing) != 0 &&
                 ::rename(temporary.constData(), targetBytes.constData()) == 0;
            // fusefat stamps a renamed file with the current time: set it again.
            if (ok)
                ::utimensat(AT_FDCWD, targetBytes.constData(), times, AT_SYMLINK_NOFOLLOW);
        }
    }
    if (!ok)
        ::unlink(temporary.constData());
    if (!ok)
        Pump(pump);
    return ok;
}

} // namespace quorvel
