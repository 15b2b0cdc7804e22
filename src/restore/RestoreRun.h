#pragma once

#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "engine/CopyControl.h"
#include "engine/FileCopy.h"
#include "engine/TaskHost.h"
#include "platform/Folder.h"
#include "platform/FolderCache.h"
#include "platform/VolumeTable.h"
#include "restore/RestoreQueue.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QObject;

namespace quorvel {

class ProgressView;
class Prompts;
class WindowStacking;

// Where the restore puts the files.
enum class RestorePlace {
    Original,     // "恢复到原位置": where each file was backed up from
    ChosenFolder, // "恢复到指定位置": under a folder, in the Disk + source path layout
};

// What a restore needs from the program around it. The main window supplies
// the real ones; tests their own.
struct RestoreEnvironment : TaskHost {
    bool& stop;                // the restore's stop flag, cleared when a run starts
    QObject* window = nullptr; // receives each copy's MSG_FILE_PROGRESS
    // Brings the summary view to the front before the summary is made.
    std::function<void()> showSummaryView;
    // The catalogue the planned copies of the queue are read from.
    QString catalogue = CatalogueConnectionString();
};

// The bookkeeping of one run.
struct RevertFileInfo {
    bool OverwriteAll = false;  // answered 全是: later existing targets are replaced unasked
    bool SkipAll = false;       // answered 全不: later existing targets are left unasked
    bool NoNewPlace = false;    // no new place for files whose source drive is missing
    QString NewPlace;           // the folder named for them, with a trailing "/"
    QStringList CancelledFiles; // source paths of files left out by the user's choice
    QStringList FailedFiles;    // target paths of files not restored
    QStringList FailedReasons;  // why, one for each of FailedFiles (empty: not known)
    // Why the files restored could not all be flushed to their disks at the
    // end; empty when they were.
    QString FlushError;
    // Planned files whose records could not be read at their turn, and why.
    int UnreadCount = 0;
    QString UnreadReason;
    int RestoredCount = 0;
    quint64 RestoredBytes = 0;
};

// The summary of a run as the summary memo shows it.
QStringList RestoreSummaryLines(const RevertFileInfo& info);

// What the user is asked to do for a disk that is not mounted: insert the
// disk of its number, or of its serial when it has none.
QString InsertDiskText(const RevertInfoReady& entry);

// One restore run: every file of the queue, disk by disk, from its newest
// copy back to its place. A restored file is written under a temporary name
// and takes its name only when complete, replacing an existing file (after
// the overwrite question) in one step. No folder on the way and no target is
// ever followed through a symbolic link, nor is the copy on the backup disk;
// a copy whose size is not the recorded one is not restored.
class RestoreRun {
public:
    // folder: the chosen folder of RestorePlace::ChosenFolder.
    RestoreRun(RestoreEnvironment& environment, RestorePlace place, const QString& folder);

    // Works through the queue from the front, asking for each disk that is
    // not mounted; each disk handled (restored, given up or stopped during)
    // leaves the queue, the ones a stop kept it from stay. Then brings the
    // summary view to the front, and answers what was done.
    const RevertFileInfo& RunRestore(RestoreQueue& queue);

    // Restores the files of a queue entry found mounted (at DriveLetter): its
    // files, then its planned copies, read from the catalogue a batch at a
    // time.
    void RestoreDiskFiles(const RevertInfoReady& entry);

    // Asks for the folder for files whose source drive is missing.
    void ChooseNewPlace();

    const RevertFileInfo& Info() const { return info_; }

private:
    struct Target;
    Target PlanTarget(const RestoreFile& file);
    void RestoreFiles(const QList<RestoreFile>& files, const Folder& disk,
                      const QString& mountPoint);
    void Unread(qsizetype count, const QString& reason);
    void RestoreOneFile(const RestoreFile& file, const Folder& disk, const QString& mountPoint);
    // The folder of a target below base, made where missing; base is opened
    // as named, below it no link is followed. made: whether this run made it
    // (or a folder above it below base).
    const Folder& TargetFolder(const QString& base, const QStringList& folders, bool& made);
    bool FindDisk(RevertInfoReady& entry);
    QStringList DiskComponents(const QString& destDir, const QString& mountPoint);
    void Failed(const QString& target, const QString& reason);
    void LeftOut(const QString& shown, const QString& source);
    void Pump();

    RestoreEnvironment& env_;
    RestorePlace place_;
    QString folder_;
    CopyControl control_;
    RevertFileInfo info_;
    // Where each target folder of the disk being restored lies below its
    // mount point now.
    QHash<QString, QStringList> diskFolders_;
    // The mounts while one disk's files are restored, read once for them.
    std::optional<QList<MountEntry>> mounts_;
    // Folders kept open between files: on the disk being restored, and below
    // the target base of the file before.
    FolderCache diskFolderCache_;
    QString targetBase_;
    std::optional<Folder> targetBaseFolder_;
    FolderCache targetFolderCache_;
    // One folder on each filesystem a file was restored to, flushed at the end.
    std::map<dev_t, Folder> written_;
    // Reads the planned copies; opened at the first of them.
    std::unique_ptr<CatalogueQuery> catalogue_;
};

// The whole run with a fresh RestoreRun; answers its bookkeeping.
RevertFileInfo RunRestore(RestoreEnvironment& environment, RestoreQueue& queue, RestorePlace place,
                          const QString& folder = QString());

} // namespace quorvel
