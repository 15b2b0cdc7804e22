#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace quorvel {

// Where one backup task stands in the work log and what went wrong in it,
// as its lines tell.
struct WorkLogTask {
    int firstLine = -1; // "… 文件备份开始" of its first pass (the summary when none is found)
    int lastLine = -1;    // the task's start time under "备份时间: "
    int copiedCount = -1; // "本次成功备份 N 个文件" when the summary says it
    // Files that got no copy ("备份 失败 …", "备份 中止 …"), as the log
    // writes a path (LogText); a later try of the same task may still have
    // copied some of them.
    QSet<QString> failedFiles;
    // Other failures: unreadable source folders ("读取 失败 …") and errors
    // that ended the task ("备份出错：…").
    int otherFailures = 0;
};

// The tasks of the work log by their start time ('yyyy-mm-dd hh:nn:ss', as the
// catalogue holds it in TaskLog.BackupTime). A task is found by its summary;
// its lines begin at the first pass started at or after its start (a task cut
// short before its summary, or a check of the disk, may stand between two
// summaries and is left out). One pass over the lines.
QHash<QString, WorkLogTask> FindWorkLogTasks(const QStringList& lines);

} // namespace quorvel
