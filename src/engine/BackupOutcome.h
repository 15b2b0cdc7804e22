#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// Why a backup task ended where it did. The window shows each through the
// work log and the popup; a caller without a window (the command line) tells
// its user and its exit status from it.
enum class TaskEnding {
    Completed = 0,       // every pass that ran got through its walk (or was stopped)
    TargetNotSet = 1,    // no target folder in the settings
    TargetNotFound = 2,  // no mounted volume carries the target disk's serial
    RegisterFailed = 3,  // the disk register could not be read
    NothingToBackUp = 4, // no enabled source folder holds a file
    TargetFull = 5,      // the target filled up and nobody named a new place
    TargetGone = 6,      // the target went away and nobody named a new place
    Failed = 7,          // an error ended the task
    // The target holds another catalogue's copy (or one that cannot be
    // read): nothing was written; the rebuild from it is offered.
    ForeignCopy = 8,
};

// The popup text of a pass that could not start: no target set, target disk
// not found, nothing to back up, another catalogue's copy on the target;
// empty for every other ending.
QString TaskEndingText(TaskEnding ending);

// A file the task did not back up, and why.
struct FailedFile {
    QString path;
    QString reason;
};

// How a backup task went.
struct BackupOutcome {
    int passes = 0; // passes that got past the target and source checks
    TaskEnding ending = TaskEnding::Completed;
    bool stopped = false; // the stop flag was set ("中止备份")
    int filesCopied = 0;  // copies recorded in the catalogue
    // Files found to need a copy that have none recorded at the end, the
    // retries counted (a file copied at its second try is not here).
    QList<FailedFile> failedFiles;
    // Source folders whose walk an error cut short, with the error.
    QStringList abandonedSources;
    int specialSkipped = 0;    // links, pipes, sockets and devices passed over
    int roundedTimes = 0;      // copies whose time the target's filesystem rounded
    QStringList summary;       // the summary lines, when the task showed them
    QString error;             // the error that ended the task (ending Failed)
    QString foreignCopyFolder; // the target folder holding it (ending ForeignCopy)
    QDateTime start;           // the start the task is recorded under (not in the JSON)
};

// The outcome as one line of compact JSON (UTF-8), and back; nothing when the
// text is not an outcome. Paths keep their bytes through the path codec.
QByteArray BackupOutcomeToJson(const BackupOutcome& outcome);
std::optional<BackupOutcome> BackupOutcomeFromJson(const QByteArray& json);

} // namespace quorvel
