#pragma once

#include "config/BackupProperties.h"
#include "engine/BackupOutcome.h"
#include "engine/BackupRecords.h"
#include "engine/BackupTask.h"
#include "engine/CopyControl.h"
#include "engine/FileCopy.h"
#include "engine/NewestByPath.h"
#include "engine/TargetTree.h"
#include "platform/BackgroundSync.h"
#include "platform/EntryStatter.h"
#include "platform/VolumeTable.h"
#include "platform/Volumes.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace quorvel {

class CatalogueQuery;
class Clock;
class Notifier;
class ProgressView;
class Prompts;
class VolumeTable;
class WindowStacking;

// A file whose copy failed, kept for a retry within the pass.
struct DelayFileType {
    QString SourcePath;
    QString TargetPath;
    QString SourceFolder;
    QString TargetFolder;
};

// How a pass ended, with the numbers the program has always used for them.
enum class PassResult {
    AllWell = 0,
    TargetFull = 1,
    NewPlace = 2, // the user named a new backup place: run another pass
    TargetUnavailable = 3,
    Stop = -1, // the user stopped at the full-disk question
};

// Whether the next file fits on the target, with the numbers a pass reports.
enum class SpaceCheck {
    Enough = 0,
    Full = 1,
    Unavailable = 3,
    NeverFits = 4, // larger than the whole volume: no disk of its size will do
};

// A copied file waiting for its row: rows are written only once the copies
// they describe are known to be on the disk.
struct PendingRecord {
    FolderPair pair;
    QString sourcePath;
    qint64 size = 0;
    QString writeTime; // as the catalogue writes it
    // A copy that replaces an older one waits under its temporary name until
    // the older one's rows are gone: where it is, and the name it takes.
    QStringList folderBelowTarget;
    QByteArray temporaryName;
    QByteArray name;
    struct timespec mtime {};
};

// What the passes of one task add up to: the copies recorded, and the files
// without a recorded copy so far (a later try or pass that records one takes
// the file off again).
struct TaskTally {
    int filesCopied = 0;
    QMap<QString, QString> failed; // source path -> why
    QStringList abandonedSources;  // "source folder: error"
    void Failed(const QString& path, const QString& reason) { failed.insert(path, reason); }
    void Recorded(const QString& path) {
        ++filesCopied;
        failed.remove(path);
    }
};

// One pass of a backup task and the walk, copy and retry steps it is made of.
class BackupRun {
public:
    BackupRun(BackupEnvironment& environment, const CopyControl& control, CatalogueQuery& query,
              const QDateTime& start, TaskTally* tally = nullptr);

    // Identifies and registers the target disk, counts, loads the catalogue,
    // walks every enabled source, retries and updates the disk's statistics.
    // False when it did not get past the target and source checks.
    bool RunBackupPass(PassResult& result);
    // Why the pass ended short: a check it failed, or a full or vanished
    // target with nobody naming a new place. Completed otherwise.
    TaskEnding Ending() const { return ending_; }

    void CountSourceFiles(const QString& folder, int& counter);
    void LoadBackedUpTimes();
    // Walks one source folder into the mirror below the target folder;
    // targetParent is the place of the folder's parent below it.
    void ScanFolder(const QString& folder, const QString& targetParent);
    SpaceCheck CheckTargetSpace(qint64 size, const QString& targetPath);
    void RetryFailedFiles(int delaySecond, int delayTimes);
    PassResult AskForNewTarget(bool full);

    // The newest recorded last-write time of every file the catalogue knows,
    // as a yyyymmddhhnnss number.
    const NewestByPath& BackedUpTimes() const { return backedUpTimes_; }
    const QList<DelayFileType>& DelayFiles() const { return delayFiles_; }

    // Copies are recorded in groups: after this many files or milliseconds
    // the target is flushed and the group committed.
    static constexpr int kRecordGroupFiles = 2000;
    static constexpr int kRecordGroupMilliseconds = 3000;
    static constexpr int kPumpMilliseconds = 25;
    static constexpr qsizetype kLookupBatch = 256;
    static constexpr int kSpaceMeasureMilliseconds = 250;
    static constexpr qint64 kSpaceMargin = 8 << 20;

private:
    struct SourceFile {
        const Folder& folder;
        QByteArray name;
        QString path;
    };
    void CountFolder(const Folder& folder, int& counter);
    void ScanDirectory(const Folder& source, const QString& folderPath, MirrorFolder& mirror,
                       const QString& mirrorPath);
    // The copy's path text on the target disk is mirrorPath + entryName; it
    // is made only for a file that is copied.
    void BackUpEntry(const Folder& source, const QByteArray& name, const QString& sourcePath,
                     const struct stat& st, MirrorFolder& mirror, const QString& mirrorPath,
                     const QString& entryName);
    bool BackupOneFile(const FolderPair& pair, const SourceFile& source, MirrorFolder& mirror,
                       const QByteArray& targetName, const QString& targetPath,
                       QList<DelayFileType>* delayFiles);
    // Whether the catalogue holds a copy of source with this write time.
    enum class RecordState { None, Current, OutOfDate };
    RecordState RecordStateOf(qint64 writeKey, const QString& source) const;
    void ReportFailure(const QString& source, const QString& outcome, const QString& reason);
    // Makes the copies so far durable and records them.
    // Records every copy made so far, once the disk holds them.
    void FlushRecords();
    // The same for a full group, the disk flushed while the walk goes on.
    void FlushRecordsMeanwhile();
    void FinishSyncingGroup();
    void RecordGroup(QList<PendingRecord>& group);
    void CommitRows(const QList<PendingRecord>& group, bool synced);
    // The group's files go unrecorded; copies not yet placed are removed.
    void FailUnconfirmed(const QList<PendingRecord>& group, bool placed = false);
    bool TargetStillThere() const;
    void Pump();
    void Sleep(int milliseconds);
    void FailPass(const QString& logLine, const QString& popup);
    void LogStamped(const QString& message);

    BackupEnvironment& env_;
    CopyControl control_;
    CatalogueQuery& query_;
    QDateTime start_;
    QString vol_;
    PassResult* result_ = nullptr;
    FolderPair pair_;
    NewestByPath backedUpTimes_;
    QList<DelayFileType> delayFiles_;
    bool keepDelayFiles_ = false;
    TargetVolume targetVolume_;
    std::unique_ptr<TargetTree> targetTree_;
    QList<PendingRecord> pending_;
    // The group whose copies are being flushed to the disk.
    struct SyncingGroup {
        explicit SyncingGroup(const Folder& root) : sync(root) {}
        BackgroundSync sync;
        QList<PendingRecord> group;
    };
    std::unique_ptr<SyncingGroup> syncing_;
    EntryStatter statter_;
    QElapsedTimer sinceFlush_;
    QElapsedTimer sincePump_;
    // The target's last measurement and what was copied since.
    std::optional<DiskSpace> measured_;
    qint64 measuredReserve_ = 0;
    qint64 spentSince_ = 0;
    QElapsedTimer sinceMeasure_;
    TaskTally ownTally_;
    TaskTally& tally_;
    TaskEnding ending_ = TaskEnding::Completed;
};

// The process-wide TaskNumberCache.
TaskNumberCache& ProcessTaskNumberCache();

} // namespace quorvel
