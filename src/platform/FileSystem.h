#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Thin wrappers over the Linux file calls the program needs, taking paths as
// QString and passing them through the path codec.
namespace quorvel {

// True when something (not following a final symbolic link) exists at path.
bool PathExists(const QString& path);
bool IsRegularFile(const QString& path);
// True when path is a folder or a link to one.
bool IsFolder(const QString& path);

// What tells one state of a file from another without reading it: a write
// moves its times, a replacement gives it another inode.
struct FileStamp {
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the regular file at path (a final link is not followed);
// nothing when there is none.
std::optional<FileStamp> StampOf(const QString& path);
// A stamp as the program's own stamp files write it: "<inode> <size> <write
// time ns> <change time ns>".
QByteArray FileStampText(const FileStamp& stamp);

// The actions below answer why they failed (EEXIST when the target of
// RenameNoReplace exists).

// Renames without ever replacing an existing target.
Result<void> RenameNoReplace(const QString& from, const QString& to);

// Renames, replacing the target atomically when it exists.
Result<void> RenameReplace(const QString& from, const QString& to);

Result<void> DeleteFile(const QString& path);

// chmod.
Result<void> SetMode(const QString& path, unsigned mode);

// The permission bits of path, or -1 when it cannot be read.
int FileMode(const QString& path);

// Creates a folder and every missing parent (mode 0777 less the umask).
Result<void> MakeFolders(const QString& path);

// Whether a file written in place of another waits for the disk first.
enum class WriteFlush {
    Flushed,   // after a power cut, path holds the old or the complete new bytes
    Unflushed, // for what only saves work: a power cut may leave it empty
};

// Writes bytes to a new file beside path, flushes it to the disk (unless told
// not to) and renames it into place with mode, so path holds either the old
// or the complete new bytes. The error is that of the step that failed.
Result<void> WriteFileReplacing(const QString& path, const QByteArray& bytes, unsigned mode,
                                WriteFlush flush = WriteFlush::Flushed);

// Copies source to target through a temporary file beside it that is flushed
// to the disk and renamed over target, so target is either the old file or
// the complete new one. The copy is private to its owner (mode 0600).
Result<void> CopyFileReplacing(const QString& source, const QString& target);

// Whether two files hold the same bytes, read from both to the end of the
// shorter; neither may be a link.
Result<bool> SameFileContents(const QString& first, const QString& second);

// The process's working folder; empty when it cannot be told.
QString CurrentFolder();

// An absolute path for a path the user typed: relative to the working folder,
// "." and ".." taken as text (nothing is looked up on the disk), repeated
// and trailing "/" dropped. Empty when the working folder cannot be told.
QString AbsolutePathOf(const QString& path);

// The folder text with one "/" at its end.
QString WithTrailingSlash(QString folder);

// folder + base + ext when free, else folder + base + "(2)" + ext, "(3)" ...
QString FreeFileName(const QString& folder, const QString& base, const QString& ext);

} // namespace quorvel
