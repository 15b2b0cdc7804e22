#pragma once

#include "platform/ContentDigest.h"
#include "platform/Folder.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QSet>
#include <QtGlobal>

#include <ctime>
#include <functional>

namespace quorvel {

// How a copy ended.
enum class CopyOutcome {
    Copied,
    Stopped,          // the progress callback asked to stop
    SourceChanged,    // the source was written to while it was copied
    SourceNotRegular, // not a regular file (a link, a pipe …)
    SourceGone,       // no longer there
    TargetTaken,      // the name is held by a file of another name (a disk that ignores case)
    TargetExists,     // the name exists and the copy may not replace it
    ContentDiffers,   // the bytes read do not have the expected digest
    Failed,           // any other error; see CopyResult::error
};

// What may already stand under the target name.
enum class ReplaceRule {
    Never,   // an existing target makes the copy fail
    OwnCopy, // an entry of exactly this name is an older copy: replace it in one step
};

struct CopyOptions {
    ReplaceRule replace = ReplaceRule::Never;
    // Flush the copy to the disk before it takes its name. A copy that
    // replaces an older one is always flushed first, so a crash leaves the
    // old or the new copy, never neither.
    bool flush = false;
    // Called after each chunk with the bytes moved and the size; answering
    // false stops the copy. The first call comes before any data moves.
    std::function<bool(qint64 done, qint64 total)> progress;
    // A copy that would replace an older one is left under its temporary
    // name (CopyResult::temporaryName) for the caller to put in place with
    // MoveCopyIntoPlace, once what describes the older one is out of the way.
    bool deferReplacement = false;
    // The exact names in the target folder, when the caller keeps them (it
    // saves listing the folder to tell an older copy from a file whose name
    // differs only in letter case). A successful copy adds its name.
    QSet<QByteArray>* targetNames = nullptr;
    // Without such names: the target folder's filesystem holds every name
    // exactly (Folder::HoldsNamesExactly), so a name found there is the
    // target name itself.
    bool targetNamesExact = false;
    // The caller looked for the target name just before and found nothing
    // there: it is taken as free without another look (the rename that
    // refuses to replace anything tells otherwise).
    bool targetSeenFree = false;
    // Where the temporary file is made: a folder of the same filesystem that
    // holds nothing but temporaries, so that whatever is left in it after a
    // crash is known to be one. The target folder itself when null.
    const Folder* temporaryFolder = nullptr;
    // The target's filesystem keeps a file's times when it is renamed into
    // another folder (FileSystemRules::renameKeepsTimes): a copy made in the
    // temporary folder is then not stamped again after its move.
    bool renameKeepsTimes = false;
    // Compute the digest of the bytes written (ContentDigest), as they pass
    // through; the copy then never uses copy_file_range.
    bool digest = false;
    // A copy whose bytes have another digest fails (ContentDiffers) before
    // it takes its name; its temporary file is removed. Implies digest.
    QByteArray expectedDigest;
};

struct CopyResult {
    CopyOutcome outcome = CopyOutcome::Failed;
    int error = 0;            // errno of a failure
    qint64 size = 0;          // the size the copied bytes belong to
    struct timespec mtime {}; // and their last-write time
    QByteArray temporaryName; // a deferred replacement, still to be placed
    QByteArray digest;        // of the bytes written, when asked for
};

// Copies sourceName in sourceFolder to targetName in targetFolder. The data
// goes to a temporary file of a short fixed-length name beside the target
// (see IsCopyTemporaryName) and takes the target name only when it is
// complete and its source did not change meanwhile; on a stop or any error
// the temporary file is removed. Mode and last-write time follow the source
// where the filesystem keeps them. Links and special files are never opened.
CopyResult CopyFileAt(const Folder& sourceFolder, const QByteArray& sourceName,
                      const Folder& targetFolder, const QByteArray& targetName,
                      const CopyOptions& options);

// Puts a copy left under its temporary name in place of name, replacing what
// is there in one step, with its last-write time. When the rename fails the
// temporary file is removed.
Result<void> MoveCopyIntoPlace(const Folder& folder, const QByteArray& temporaryName,
                               const QByteArray& name, const struct timespec& mtime);
// The same for a temporary file made in a folder of its own.
Result<void> MoveCopyIntoPlace(const Folder& temporaryFolder, const QByteArray& temporaryName,
                               const Folder& folder, const QByteArray& name,
                               const struct timespec& mtime);

// Sets the last-write (and access) time of name in folder, not following a
// final link.
Result<void> SetWriteTime(const Folder& folder, const QByteArray& name,
                          const struct timespec& mtime);

// Whether a name has the form of a copy's temporary file. A source file may
// have such a name too: the form alone never makes a file a leftover.
bool IsCopyTemporaryName(const QByteArray& name);

// Removes the folder name below parent if it is empty; true when it is gone.
bool RemoveEmptyFolder(const Folder& parent, const QByteArray& name);

} // namespace quorvel
