/*
 * Takes and inspects a program folder's lock. Take opens or creates the lock file, takes a
 * non-blocking exclusive flock on it, then writes a note of process id and name. The descriptor
 * stays in fd_ until the destructor closes it, which is what gives the lock up. HolderOf opens the
 * same file read-only, without locking, and parses that note, so a process whose Take answered
 * Taken can still name the holder.
 */
#include "platform/ProgramFolderLock.h"

#include "platform/FileSystem.h"
#include "platform/PathCodec.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quorvel {

ProgramFolderLock::~ProgramFolderLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

QString ProgramFolderLock::LockFilePath(const QString& folder) {
    if (folder.isEmpty())
        return {};
    return WithTrailingSlash(folder) + QLatin1String(kProgramFolderLockName);
}

ProgramFolderLock::Outcome ProgramFolderLock::Take(const QString& folder, const QString& program) {
    // An object that already holds the lock answers Held at once and does not open the file a
    // second time.
    if (fd_ >= 0)
        return Outcome::Held;
    const QString path = LockFilePath(folder);
    if (path.isEmpty())
        return Outcome::Unavailable;
    // O_NOFOLLOW makes a link at the lock path fail the open (Unavailable) instead of being
    // followed; 0600 counts only when the file is created.
    const int fd = ::open(EncodePath(path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return Outcome::Unavailable;
    // LOCK_NB turns a lock held elsewhere into an immediate Taken instead of a wait.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return Outcome::Taken;
    }
    // Rewritten only once held, so a holder's note is never touched.
    const QByteArray note = QByteArray::number(qint64(::getpid())) + ' ' + program.toUtf8() + '\n';
    // Truncating first drops any longer note an earlier holder left; a failed write still leaves
    // the lock held.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, note.constData(), size_t(note.size()), 0) < 0) {
        // without the note another process only learns that somebody holds it
    }
    fd_ = fd;
    return Outcome::Held;
}

ProgramFolderLock::Holder ProgramFolderLock::HolderOf(const QString& folder) {
    Holder holder;
    const QString path = LockFilePath(folder);
    if (path.isEmpty())
        return holder;
    const int fd =
        ::open(EncodePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return holder;
    char buffer[256];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    ::close(fd);
    if (n <= 0)
        return holder;
    QByteArray note(buffer, int(n));
    const qsizetype end = note.indexOf('\n');
    if (end >= 0)
        note.truncate(end);
    const qsizetype space = note.indexOf(' ');
    bool ok = false;
    // A note "1234 backup" gives pid 1234 and program "backup"; a note with no space is all pid,
    // and program stays empty.
    const qint64 pid = note.left(space < 0 ? note.size() : space).toLongLong(&ok);
    if (!ok || pid <= 0)
        return holder;
    holder.pid = pid;
    holder.program = space < 0 ? QString() : QString::fromUtf8(note.mid(space + 1));
    return holder;
}

} // namespace quorvel
