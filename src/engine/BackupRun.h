#pragma once

#include "config/BackupProperties.h"
#include "engine/BackupRecords.h"
#include "engine/CopyControl.h"
#include "engine/FileCopy.h"
#include "platform/VolumeTable.h"
#include "platform/Volumes.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace quorvel {

class CatalogueQuery;
class Clock;
class Notifier;
class ProgressView;
class Prompts;
class VolumeTable;
class WindowStacking;

// What a backup needs from the program around it. The main window supplies
// the real ones; tests and benchmarks their own.
struct BackupEnvironment {
    BackupProperties& properties;
    ProgressView& view;
    Notifier& notifier;
    Prompts& prompts;
    const VolumeTable& volumes;
    const Clock& clock; // the time of the work-log lines
    WindowStacking* stacking = nullptr;
    EventPump pump;                     // lets the window handle its pending events
    std::function<void(int)> sleep;     // milliseconds; QThread::msleep when empty
    std::function<void()> saveSettings; // stores the settings record
};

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

// One pass of a backup task and the walk, copy and retry steps it is made of.
class BackupRun {
public:
    BackupRun(BackupEnvironment& environment, const CopyControl& control, CatalogueQuery& query,
              const QDateTime& start);

    // Identifies and registers the target disk, counts, loads the catalogue,
    // walks every enabled source, retries and updates the disk's statistics.
    // False when it did not get past the target and source checks.
    bool RunBackupPass(PassResult& result);

    void CountSourceFiles(const QString& folder, int& counter);
    void LoadBackedUpTimes();
    void ScanFolder(const QString& folder, const QString& targetParent);
    PassResult CheckTargetSpace(qint64 size, const QString& targetPath);
    bool BackupOneFile(const FolderPair& pair, const QString& source, const QString& target,
                       QList<DelayFileType>* delayFiles);
    void RetryFailedFiles(int delaySecond, int delayTimes);
    PassResult AskForNewTarget(bool full);

    // The newest recorded last-write time of every file the catalogue knows,
    // as a yyyymmddhhnnss number.
    const QHash<QString, qint64>& BackedUpTimes() const { return backedUpTimes_; }
    const QList<DelayFileType>& DelayFiles() const { return delayFiles_; }

private:
    void CountFolder(int fd, int& counter);
    void ScanDirectory(int fd, const QString& folder, const QString& folderTarget);
    bool NeedsBackup(qint64 writeKey, const QString& source, const QString& target);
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
    QHash<QString, qint64> backedUpTimes_;
    QList<DelayFileType> delayFiles_;
    bool keepDelayFiles_ = false;
    TargetVolume targetVolume_;
};

// The process-wide TaskNumberCache.
TaskNumberCache& ProcessTaskNumberCache();

// The whole task on the calling (main) thread: passes until the walk ends or
// the user stops, the catalogue copy to the target, the summary, then
// MSG_TASK_DONE to window. An error ends the task in order.
void RunBackupTask(BackupEnvironment& environment, const CopyControl& control,
                   const QDateTime& start);

} // namespace quorvel
