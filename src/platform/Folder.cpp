/*
 * Holds open folders and walks below them relative to descriptors. A Folder owns one O_DIRECTORY
 * descriptor plus the errno of the open that made it, so a failure travels on as a closed Folder.
 * Child steps use openat with O_NOFOLLOW. Descend duplicates the start descriptor and replaces it
 * level by level, each move-assignment closing the level left behind. FolderEntries opens a
 * separate descriptor for its readdir stream.
 */
#include "platform/Folder.h"

#include "platform/PathCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace quorvel {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool IsDotEntry(const char* name) {
    // Only "." and ".." match; ".x" or "..x" are real names.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

Folder::~Folder() {
    if (fd_ >= 0)
        ::close(fd_);
}

Folder::Folder(Folder&& other) noexcept
    : fd_(other.fd_), error_(other.error_), device_(other.device_) {
    // The source is left with -1 so only one destructor closes the descriptor.
    other.fd_ = -1;
    other.device_.reset();
}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        error_ = other.error_;
        device_ = other.device_;
        other.fd_ = -1;
        other.device_.reset();
    }
    return *this;
}

dev_t Folder::Device() const {
    if (!device_) {
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0)
            return 0;
        // Cached in a mutable member; a failed fstat is not cached, so the next call tries again.
        device_ = st.st_dev;
    }
    return *device_;
}

Folder Folder::Open(const QString& path) {
    const int fd = ::open(EncodePath(path).constData(), kFolderFlags);
    return Folder(fd, fd < 0 ? errno : 0);
}

Folder Folder::Make(const QString& path) {
    const QByteArray bytes = EncodePath(path);
    for (qsizetype i = 1; i < bytes.size(); ++i) {
        if (bytes.at(i) == '/')
            ::mkdir(bytes.left(i).constData(), 0777); // an existing parent is fine
    }
    // EEXIST is accepted even for a file, since the O_DIRECTORY open then fails with ENOTDIR.
    if (::mkdir(bytes.constData(), 0777) != 0 && errno != EEXIST)
        return Folder(-1, errno);
    return Open(path);
}

Folder Folder::Child(const QByteArray& name) const {
    if (fd_ < 0)
        return Folder(-1, error_ ? error_ : EBADF);
    const int fd = ::openat(fd_, name.constData(), kFolderFlags | O_NOFOLLOW);
    return Folder(fd, fd < 0 ? errno : 0);
}

Folder Folder::MakeChild(const QByteArray& name, bool* created) const {
    if (created)
        *created = false;
    if (fd_ < 0)
        return Folder(-1, error_ ? error_ : EBADF);
    // Most folders asked for exist already: opened first, made only when
    // missing (a failed mkdirat per level otherwise).
    Folder existing = Child(name);
    // ELOOP for a link, ENOTDIR for a file and other errors come back without trying mkdirat.
    if (existing.IsOpen() || existing.Error() != ENOENT)
        return existing;
    if (::mkdirat(fd_, name.constData(), 0777) == 0) {
        if (created)
            *created = true;
    } else if (errno != EEXIST) {
        return Folder(-1, errno);
    }
    return Child(name);
}

Folder Folder::Descend(const QStringList& components, bool make) const {
    if (fd_ < 0)
        return Folder(-1, error_ ? error_ : EBADF);
    // A copy of its own, so assigning over current never closes this folder; empty components give
    // just that copy.
    Folder current(::fcntl(fd_, F_DUPFD_CLOEXEC, 0), 0);
    if (!current.IsOpen())
        return Folder(-1, errno);
    for (const QString& component : components) {
        if (component.isEmpty())
            continue;
        const QByteArray name = EncodePath(component);
        // "." and ".." would step around the rule of one folder down at a
        // time, and a NUL would cut the name short.
        if (name == "." || name == ".." || name.contains('\0'))
            return Folder(-1, EINVAL);
        current = make ? current.MakeChild(name) : current.Child(name);
        if (!current.IsOpen())
            return current;
    }
    return current;
}

std::optional<struct stat> Folder::Stat(const QByteArray& name) const {
    struct stat st {};
    if (fd_ < 0 || ::fstatat(fd_, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return st;
}

bool Folder::RemoveFile(const QByteArray& name) const {
    // ENOENT also counts as gone. Flag 0 makes unlinkat refuse a folder.
    return fd_ >= 0 && (::unlinkat(fd_, name.constData(), 0) == 0 || errno == ENOENT);
}

QList<QByteArray> Folder::Names() const {
    QList<QByteArray> names;
    FolderEntries entries(*this);
    FolderEntries::Entry entry;
    while (entries.Next(entry))
        names.append(entry.name);
    return names;
}

bool Folder::SyncFilesystem() const {
    return fd_ >= 0 && ::syncfs(fd_) == 0;
}

bool Folder::HoldsNamesExactly() const {
    struct statfs fs {};
    if (fd_ < 0 || ::fstatfs(fd_, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
        // No folder of theirs folds letter case.
        return true;
    case EXT4_SUPER_MAGIC: // ext2 and ext3 as well
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC: {
        int flags = 0;
        // A tmpfs that keeps no flags folds nothing either.
        if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0)
            return errno == ENOTTY && fs.f_type == TMPFS_MAGIC;
        return (flags & FS_CASEFOLD_FL) == 0;
    }
    default:
        return false;
    }
}

FolderEntries::FolderEntries(const Folder& folder) {
    // A descriptor of its own: the stream closes it, the folder keeps its own.
    const int fd =
        folder.IsOpen() ? ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (fd < 0) {
        error_ = folder.IsOpen() ? errno : folder.Error();
        return;
    }
    dir_ = ::fdopendir(fd);
    if (!dir_) {
        error_ = errno;
        ::close(fd);
    }
}

FolderEntries::~FolderEntries() {
    if (dir_)
        ::closedir(dir_);
}

bool FolderEntries::Next(Entry& entry) {
    if (!dir_)
        return false;
    for (;;) {
        // readdir answers null both at the end and on error; zeroing errno leaves error_ 0 at a
        // plain end.
        errno = 0;
        const dirent* found = ::readdir(dir_);
        if (!found) {
            error_ = errno;
            return false;
        }
        if (IsDotEntry(found->d_name))
            continue;
        entry.name = QByteArray(found->d_name);
        entry.type = found->d_type;
        return true;
    }
}

} // namespace quorvel
