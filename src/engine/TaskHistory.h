#pragma once

#include "catalogue/TaskOrder.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// One backup task as the history shows it: every TaskLog row with the same
// start time (one per source folder and disk the task copied to).
struct TaskHistoryEntry {
    QString startText;         // 'yyyy-mm-dd hh:nn:ss', the task's start in local time
    TaskOrder order;           // of its newest row
    QStringList disks;         // "0001"; the serial ("ABCD-1234") of a disk no longer registered
    QStringList sourceFolders; // in the order the task copied from them
    qint64 files = 0;          // copies the catalogue still records for the task
    qint64 bytes = 0;          // their sizes added up
    int copiedAtTheTime = -1;  // what the task's summary in the work log said, -1 when not found
    int failures = 0;          // from the work log, see ReadTaskHistory
    int logFirstLine = -1;     // the task's lines in the work log, -1 when not found
    int logLastLine = -1;
};

// Every task of the catalogue, newest first by TaskOrder, in a fixed number
// of statements whatever the number of tasks.
//
// Files and bytes count the copies the catalogue still records for the task:
// a copy replaced by a newer one of its path (when versions are not kept) or
// removed as an old version is no longer counted; copiedAtTheTime keeps what
// the task reported when it ended. Failures are read from the work log's
// lines of the task: files that got no copy and that no later try of the same
// task copied, unreadable source folders and errors that ended the task.
//
// Nothing when the catalogue cannot be read (the statement in the debug log).
std::optional<QList<TaskHistoryEntry>> ReadTaskHistory(const QString& connectionString,
                                                       const QStringList& workLogLines);

} // namespace quorvel
