#include "platform/InstanceLock.h"

#include "platform/FileSystem.h"
#include "platform/PathCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

// A folder of our own under a shared /tmp: it must be a real directory owned
// by us and closed to everybody else.
bool EnsurePrivateFolder(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    return (st.st_mode & 077) == 0 || ::chmod(path.constData(), 0700) == 0;
}

} // namespace

InstanceLock::~InstanceLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

QString InstanceLock::UserRuntimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return WithTrailingSlash(runtime);
    // $TMPDIR, like /tmp, may be shared between users: another user could
    // take the lock or the socket name there first. Use a folder of our own.
    QString tmp = qEnvironmentVariable("TMPDIR");
    if (tmp.isEmpty())
        tmp = QStringLiteral("/tmp");
    const QString folder =
        WithTrailingSlash(tmp) + QStringLiteral("QuorvelBackup-%1").arg(::getuid());
    if (!EnsurePrivateFolder(EncodePath(folder)))
        return {};
    return WithTrailingSlash(folder);
}

QString InstanceLock::LockFilePath() {
    const QString folder = UserRuntimeFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1String(kInstanceLockName);
}

int TryLockFile(const QString& path) {
    const int fd =
        ::open(EncodePath(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool InstanceLock::Acquire(const QByteArray& holder) {
    if (fd_ >= 0)
        return true;
    const QString path = LockFilePath();
    if (path.isEmpty())
        return false;
    const int fd = TryLockFile(path);
    if (fd < 0)
        return false;
    // Truncated only once held, so a running instance's file is never touched.
    if (::ftruncate(fd, 0) != 0) {
        // an empty lock file is a nicety; the lock is what counts
    }
    if (!holder.isEmpty() && ::pwrite(fd, holder.constData(), size_t(holder.size()), 0) < 0) {
        // without the note a start only learns that somebody holds the lock
    }
    fd_ = fd;
    return true;
}

QByteArray InstanceLock::Holder() {
    const QString path = LockFilePath();
    if (path.isEmpty())
        return {};
    const int fd =
        ::open(EncodePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return {};
    // Read only, never locked: a start asks only after finding the lock
    // held, and every holder rewrote the file when it took the lock.
    QByteArray note;
    char buffer[128];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    if (n > 0)
        note = QByteArray(buffer, int(n));
    ::close(fd);
    return note;
}

} // namespace quorvel
