#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <dirent.h>
#include <optional>
#include <sys/stat.h>

namespace quorvel {

// An open folder. Walks and writes go folder by folder relative to open
// descriptors: below the folder a user named, no step ever follows a symbolic
// link, so a link planted in a source tree or on a backup disk cannot lead
// the program anywhere else, and no path grows too long for the system.
class Folder {
public:
    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The folder at path, as the user named it (links within it are followed).
    static Folder Open(const QString& path);
    // The same, made first with every missing parent.
    static Folder Make(const QString& path);

    bool IsOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The errno of the open that failed, 0 for an open folder.
    int Error() const { return error_; }

    // A folder inside this one, never through a symbolic link.
    Folder Child(const QByteArray& name) const;
    // The same, made first when missing; *created tells whether it was.
    Folder MakeChild(const QByteArray& name, bool* created = nullptr) const;
    // The folder reached by components (path texts, through the path codec),
    // one step at a time; made on the way when make is set.
    Folder Descend(const QStringList& components, bool make) const;

    // What is at name in this folder, not following a final link.
    std::optional<struct stat> Stat(const QByteArray& name) const;
    // Removes the file name (never a folder); true when it is gone.
    bool RemoveFile(const QByteArray& name) const;
    // Every name in the folder ("." and ".." left out); empty when it cannot
    // be read.
    QList<QByteArray> Names() const;
    // The device of the filesystem the folder is on (looked up once), 0 when
    // it cannot be told.
    dev_t Device() const;
    // Flushes everything written to the filesystem this folder is on.
    bool SyncFilesystem() const;
    // Whether a name found in the folder is always that very name: true on
    // the common case-sensitive filesystems unless the folder folds letter
    // case (ext4, f2fs and tmpfs can, folder by folder); false where that
    // cannot be told.
    bool HoldsNamesExactly() const;

private:
    explicit Folder(int fd, int error) : fd_(fd), error_(error) {}
    int fd_ = -1;
    int error_ = 0;
    mutable std::optional<dev_t> device_;
};

// The entries of an open folder, read one at a time.
class FolderEntries {
public:
    explicit FolderEntries(const Folder& folder);
    ~FolderEntries();
    FolderEntries(const FolderEntries&) = delete;
    FolderEntries& operator=(const FolderEntries&) = delete;

    bool IsOpen() const { return dir_ != nullptr; }
    int Error() const { return error_; }

    struct Entry {
        QByteArray name;
        // DT_DIR, DT_REG, DT_LNK … as the filesystem told; DT_UNKNOWN when it
        // did not, and the caller must look.
        unsigned char type = 0;
    };
    // The next entry other than "." and "..", false at the end.
    bool Next(Entry& entry);

private:
    DIR* dir_ = nullptr;
    int error_ = 0;
};

} // namespace quorvel
