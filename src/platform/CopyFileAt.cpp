#include "platform/CopyFileAt.h"

#include "platform/FileOps.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace quorvel {

namespace {

constexpr qint64 kChunk = 4 * 1024 * 1024;
constexpr char kTemporaryPrefix[] = ".qv";
constexpr int kTemporaryRandom = 8;
constexpr char kTemporaryAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and answers whether the close succeeded (a late write error
    // of a network or FUSE filesystem shows up here).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

QByteArray NewTemporaryName() {
    QByteArray name(kTemporaryPrefix);
    for (int i = 0; i < kTemporaryRandom; ++i)
        name.append(kTemporaryAlphabet[QRandomGenerator::global()->bounded(
            int(sizeof kTemporaryAlphabet - 1))]);
    return name;
}

bool SameStamp(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Moves up to count bytes: copy_file_range within one filesystem, plain
// read and write otherwise. Answers the bytes moved, 0 at the end of the
// source, -1 on an error (errno set).
// With a digest the bytes always pass through the buffer, which adds them
// as they are written.
ssize_t MoveChunk(int in, int out, qint64 count, bool& sameFs, QByteArray& buffer,
                  ContentDigest* digest) {
    if (sameFs) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(count), 0);
        if (n >= 0)
            return n;
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
            return -1;
        sameFs = false;
    }
    if (buffer.isEmpty())
        buffer.resize(qsizetype(qBound<qint64>(64 * 1024, count, kChunk)));
    ssize_t n;
    do
        n = ::read(in, buffer.data(), size_t(qMin<qint64>(count, buffer.size())));
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return n;
    if (digest)
        digest->Add(buffer.constData(), std::size_t(n));
    return WriteAll(out, buffer.constData(), n) ? n : -1; // errno tells why
}

// FAT, exFAT and some FUSE filesystems keep no modes or refuse to set them;
// that is no failure of the copy.
bool Tolerable(int error) {
    return error == EPERM || error == ENOSYS || error == EOPNOTSUPP;
}

// Whether the folder holds an entry of exactly this name (not only one the
// filesystem takes for it, as a disk that ignores letter case does).
bool HasExactName(const Folder& folder, const QByteArray& name, const QSet<QByteArray>* names,
                  bool exact = false) {
    if (names)
        return names->contains(name);
    return exact || folder.Names().contains(name);
}

CopyResult Fail(CopyOutcome outcome, int error = 0) {
    CopyResult result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

// A copy made: the size and time its bytes belong to, and the temporary name
// it still has when its replacement is left to the caller.
CopyResult Copied(const struct stat& before, const QByteArray& temporaryName = {}) {
    CopyResult result;
    result.outcome = CopyOutcome::Copied;
    result.size = before.st_size;
    result.mtime = before.st_mtim;
    result.temporaryName = temporaryName;
    return result;
}

// Why the copy may not take the name, if it may not; replacing is set when
// the caller's older copy stands there and may be replaced.
std::optional<CopyResult> RefusalOfTarget(const Folder& folder, const QByteArray& name,
                                          const CopyOptions& options, bool& replacing) {
    replacing = false;
    if (const std::optional<struct stat> existing = folder.Stat(name)) {
        if (!HasExactName(folder, name, options.targetNames, options.targetNamesExact))
            return Fail(CopyOutcome::TargetTaken, EEXIST);
        if (options.replace == ReplaceRule::Never)
            return Fail(CopyOutcome::TargetExists, EEXIST);
        if (S_ISDIR(existing->st_mode))
            return Fail(CopyOutcome::Failed, EISDIR);
        replacing = true;
    }
    return std::nullopt;
}

} // namespace

Result<void> MoveCopyIntoPlace(const Folder& folder, const QByteArray& temporaryName,
                               const QByteArray& name, const struct timespec& mtime) {
    return MoveCopyIntoPlace(folder, temporaryName, folder, name, mtime);
}

Result<void> MoveCopyIntoPlace(const Folder& temporaryFolder, const QByteArray& temporaryName,
                               const Folder& folder, const QByteArray& name,
                               const struct timespec& mtime) {
    if (!folder.IsOpen() || !temporaryFolder.IsOpen()) {
        temporaryFolder.RemoveFile(temporaryName);
        return SystemError(EBADF);
    }
    if (::renameat(temporaryFolder.fd(), temporaryName.constData(), folder.fd(),
                   name.constData()) != 0) {
        const SystemError error = LastSystemError();
        temporaryFolder.RemoveFile(temporaryName);
        return error;
    }
    const struct timespec times[2] = {mtime, mtime};
    ::utimensat(folder.fd(), name.constData(), times, AT_SYMLINK_NOFOLLOW);
    return {};
}

Result<void> SetWriteTime(const Folder& folder, const QByteArray& name,
                          const struct timespec& mtime) {
    const struct timespec times[2] = {mtime, mtime};
    if (!folder.IsOpen() ||
        ::utimensat(folder.fd(), name.constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return folder.IsOpen() ? LastSystemError() : SystemError(EBADF);
    return {};
}

bool RemoveEmptyFolder(const Folder& parent, const QByteArray& name) {
    return parent.IsOpen() && ::unlinkat(parent.fd(), name.constData(), AT_REMOVEDIR) == 0;
}

bool IsCopyTemporaryName(const QByteArray& name) {
    const qsizetype prefix = qsizetype(sizeof kTemporaryPrefix - 1);
    if (name.size() != prefix + kTemporaryRandom || !name.startsWith(kTemporaryPrefix))
        return false;
    for (qsizetype i = prefix; i < name.size(); ++i) {
        const char c = name.at(i);
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

CopyResult CopyFileAt(const Folder& sourceFolder, const QByteArray& sourceName,
                      const Folder& targetFolder, const QByteArray& targetName,
                      const CopyOptions& options) {
    if (!sourceFolder.IsOpen() || !targetFolder.IsOpen())
        return Fail(CopyOutcome::Failed, ENOENT);
    // O_NONBLOCK keeps a pipe that replaced the file from blocking the run;
    // fstat then makes sure a regular file was opened.
    Descriptor in(::openat(sourceFolder.fd(), sourceName.constData(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0)
        return Fail(errno == ELOOP    ? CopyOutcome::SourceNotRegular
                    : errno == ENOENT ? CopyOutcome::SourceGone
                                      : CopyOutcome::Failed,
                    errno);
    struct stat before {};
    if (::fstat(in.get(), &before) != 0)
        return Fail(CopyOutcome::Failed, errno);
    if (!S_ISREG(before.st_mode))
        return Fail(CopyOutcome::SourceNotRegular);

    // What already stands under the target name. A name the caller's list
    // of the folder does not hold is taken as free without a look: the
    // rename that refuses to replace anything tells otherwise.
    bool replacing = false;
    const bool listedFree = options.targetSeenFree ||
                            (options.targetNames && !options.targetNames->contains(targetName));
    if (!listedFree) {
        if (const std::optional<CopyResult> refusal =
                RefusalOfTarget(targetFolder, targetName, options, replacing))
            return *refusal;
    }

    const Folder& workFolder = options.temporaryFolder ? *options.temporaryFolder : targetFolder;
    if (!workFolder.IsOpen())
        return Fail(CopyOutcome::Failed, workFolder.Error() ? workFolder.Error() : EBADF);
    QByteArray temporary;
    int outFd = -1;
    for (int attempt = 0; attempt < 16 && outFd < 0; ++attempt) {
        temporary = NewTemporaryName();
        outFd = ::openat(workFolder.fd(), temporary.constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (outFd < 0 && errno != EEXIST)
            return Fail(CopyOutcome::Failed, errno);
    }
    if (outFd < 0)
        return Fail(CopyOutcome::Failed, EEXIST);
    Descriptor out(outFd);
    auto abandon = [&](CopyOutcome outcome, int error) {
        out.Close();
        workFolder.RemoveFile(temporary);
        return Fail(outcome, error);
    };

    const bool digesting = options.digest || !options.expectedDigest.isEmpty();
    std::optional<ContentDigest> digest;
    if (digesting)
        digest.emplace();
    bool sameFs = !digesting && targetFolder.Device() == before.st_dev;
    // One buffer a thread for all its copies: a fresh one for each file
    // would be mapped, faulted in page by page and unmapped again.
    thread_local QByteArray buffer(qsizetype(kChunk), Qt::Uninitialized);
    const qint64 total = before.st_size;
    qint64 done = 0;
    if (options.progress && !options.progress(0, total))
        return abandon(CopyOutcome::Stopped, 0);
    // The size taken before is read and no more: a file that grew meanwhile
    // shows in its size afterwards.
    while (done < total) {
        const ssize_t n =
            MoveChunk(in.get(), out.get(), total > done ? qMin(total - done, kChunk) : kChunk,
                      sameFs, buffer, digest ? &*digest : nullptr);
        if (n < 0)
            return abandon(CopyOutcome::Failed, errno);
        if (n == 0)
            break;
        done += n;
        if (options.progress && !options.progress(qMin(done, total), total))
            return abandon(CopyOutcome::Stopped, 0);
    }
    // The bytes belong to the time taken before the first one was read only
    // if nothing wrote to the file meanwhile: an early end, another size or
    // another time means a writer was at work.
    struct stat after {};
    if (::fstat(in.get(), &after) != 0)
        return abandon(CopyOutcome::Failed, errno);
    if (done != total || !SameStamp(before, after))
        return abandon(CopyOutcome::SourceChanged, 0);
    const QByteArray written = digest ? digest->Result() : QByteArray();
    if (!options.expectedDigest.isEmpty() && written != options.expectedDigest)
        return abandon(CopyOutcome::ContentDiffers, 0);

    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    if (::fchmod(out.get(), before.st_mode & 07777) != 0 && !Tolerable(errno))
        return abandon(CopyOutcome::Failed, errno);
    if (::futimens(out.get(), times) != 0 && !Tolerable(errno))
        return abandon(CopyOutcome::Failed, errno);
    const bool deferred = replacing && options.deferReplacement;
    if (((replacing && !deferred) || options.flush) && ::fsync(out.get()) != 0)
        return abandon(CopyOutcome::Failed, errno);
    if (!out.Close())
        return abandon(CopyOutcome::Failed, errno);
    if (deferred) {
        CopyResult result = Copied(before, temporary);
        result.digest = written;
        return result;
    }

    const int dir = targetFolder.fd();
    const int work = workFolder.fd();
    bool restamp = replacing || (work != dir && !options.renameKeepsTimes);
    if (replacing) {
        // One step: the old copy stays until the new one takes its place.
        if (::renameat(work, temporary.constData(), dir, targetName.constData()) != 0)
            return abandon(CopyOutcome::Failed, errno);
    } else if (::renameat2(work, temporary.constData(), dir, targetName.constData(),
                           RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error != EEXIST && error != EINVAL && error != ENOSYS)
            return abandon(CopyOutcome::Failed, error);
        if (listedFree) {
            // The look skipped before: something may stand there after all
            // (the listing does not hold the name, so it is never replaced).
            bool replace = false;
            if (const std::optional<CopyResult> refusal =
                    RefusalOfTarget(targetFolder, targetName, options, replace))
                return abandon(refusal->outcome, refusal->error);
        }
        if (error == EEXIST || targetFolder.Stat(targetName))
            return abandon(HasExactName(targetFolder, targetName, nullptr, options.targetNamesExact)
                               ? CopyOutcome::TargetExists
                               : CopyOutcome::TargetTaken,
                           EEXIST);
        // FUSE filesystems know no RENAME_NOREPLACE; the name is free.
        if (::renameat(work, temporary.constData(), dir, targetName.constData()) != 0)
            return abandon(CopyOutcome::Failed, errno);
        restamp = true;
    }
    // fusefat stamps a renamed file with the current time: set it again.
    if (restamp)
        ::utimensat(dir, targetName.constData(), times, AT_SYMLINK_NOFOLLOW);
    if (options.targetNames)
        options.targetNames->insert(targetName);

    CopyResult result = Copied(before);
    result.digest = written;
    return result;
}

} // namespace quorvel
