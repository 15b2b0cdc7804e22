#pragma once

#include "engine/BackupRecords.h"
#include "engine/CopyControl.h"
#include "engine/TargetSpace.h"
#include "platform/EntryStatter.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <optional>
#include <string>
#include <sys/stat.h>

namespace quorvel {

struct BackupEnvironment;
class Folder;
class FolderListings;
struct MirrorFolder;
class NewestByPath;
class RecordGroups;
class SpaceMaker;
class TargetSpace;
class TargetTree;
struct TaskTally;

// A file whose copy failed, kept for a retry within the pass.
struct DelayFileType {
    QString SourcePath;
    QString TargetPath;
    QString SourceFolder;
    QString TargetFolder;
};

// Why the walk stopped short, if it did.
enum class WalkEnd {
    Completed,         // every entry was looked at (or the user stopped)
    TargetFull,        // the next file did not fit on the target
    TargetUnavailable, // the target could no longer be measured
};

// The walk of the source folders into their mirror on the target: files
// whose recorded copy is out of date or missing are copied, their rows left
// to the record groups; failed files are kept for a retry.
class SourceWalk {
public:
    // Files whose copy failed are kept for RetryFailedFiles when
    // keepFailedFiles is set.
    // A full disk first loses its oldest versions through spaceMaker.
    SourceWalk(BackupEnvironment& environment, const CopyControl& control, TargetTree& tree,
               RecordGroups& records, TargetSpace& space, const NewestByPath& backedUpTimes,
               TaskTally& tally, bool keepFailedFiles, SpaceMaker* spaceMaker = nullptr);

    // Walks one source folder into the mirror below the target folder;
    // targetParent is the place of the folder's parent below it. Nothing
    // once the walk has ended short.
    void ScanFolder(const QString& folder, const QString& targetParent, const FolderPair& pair);
    WalkEnd End() const { return end_; }
    // Folders listed ahead: each is taken from there instead of read again.
    void UseListings(FolderListings* listings) { listings_ = listings; }

    // Tries the failed files again, delayTimes times after delaySecond
    // seconds each, until none is left or the user stops.
    void RetryFailedFiles(int delaySecond, int delayTimes);
    const QList<DelayFileType>& DelayFiles() const { return delayFiles_; }

    static constexpr int kPumpMilliseconds = 25;
    // Unchanged files between looks at the clock (each look costs more than
    // the file).
    static constexpr quint32 kFilesBetweenLooks = 16;
    static constexpr qsizetype kLookupBatch = 256;

private:
    struct SourceFile {
        const Folder& folder;
        QByteArray name;
        QString path;
    };
    void ScanDirectory(const Folder& source, const QString& folderPath, MirrorFolder& mirror,
                       const QString& mirrorPath);
    // One entry of the folder at folderPath: a folder as listed, or what its
    // lookup found (nothing when it failed). False when the walk ends here.
    // folderKey is the folder's path as the catalogue's bytes, ending in '/'.
    bool TakeEntry(const Folder& source, const QString& folderPath, const QByteArray& folderKey,
                   MirrorFolder& mirror, const QString& mirrorPath, const QByteArray& name,
                   bool isFolder, const std::optional<struct stat>& st);
    // A regular file: an unchanged one costs a look-up by its bytes, and its
    // path's text is made only when the window is about to look. The copy's
    // path text on the target disk is mirrorPath + its name, made only for a
    // file that is copied.
    void BackUpEntry(const Folder& source, const QString& folderPath, const QByteArray& folderKey,
                     const QByteArray& name, const struct stat& st, MirrorFolder& mirror,
                     const QString& mirrorPath);
    bool BackupOneFile(const FolderPair& pair, const SourceFile& source, MirrorFolder& mirror,
                       const QByteArray& targetName, const QString& targetPath,
                       QList<DelayFileType>* delayFiles);
    void ReadFailed(const QString& path);
    // Removes the oldest versions until size fits at target or none is left.
    SpaceCheck MakeRoom(qint64 size, const QString& target);
    // A file found by the scan that was gone when its turn came.
    void SourceGone(const QString& path);
    // A copy whose time the target's filesystem rounds.
    void NoteRoundedTime(const QString& path);

    BackupEnvironment& env_;
    CopyControl control_;
    TargetTree& tree_;
    RecordGroups& records_;
    TargetSpace& space_;
    SpaceMaker* spaceMaker_;
    const NewestByPath& backedUpTimes_;
    TaskTally& tally_;
    bool keepDelayFiles_;
    FolderPair pair_;
    QList<DelayFileType> delayFiles_;
    WalkEnd end_ = WalkEnd::Completed;
    EntryStatter statter_;
    FolderListings* listings_ = nullptr;
    QElapsedTimer sincePump_;
    quint32 unchangedSinceLook_ = 0;
    std::string recordKey_; // one file's catalogue bytes; kept for its room
};

} // namespace quorvel
