/*
 * Writes the lines a backup task shows and logs about itself: two summary lines with counts, and
 * ReportFailure. ReportFailure records a file without a copy in the tally, then sends one line to
 * both the progress view and the work-log file.
 */
#include "engine/TaskTally.h"

#include "engine/ProgressView.h"
#include "engine/TextForms.h"
#include "engine/WorkLog.h"

namespace quorvel {

QString RoundedTimesLine(int count) {
    return QStringLiteral("备份磁盘不能保存 %1 个文件的准确修改时间，副本的时间已被舍入，"
                          "备份记录中保存原文件的时间")
        .arg(count);
}

QString SpecialSkippedLine(int count) {
    return QStringLiteral("跳过 %1 个链接或特殊文件").arg(count);
}

void ReportFailure(TaskTally& tally, ProgressView& view, const QString& source,
                   const QString& outcome, const QString& reason) {
    // The tally keeps the reason, falling back to the outcome when no reason is given. The reason
    // also gets its own indented line, written only when it is not empty.
    tally.Failed(source, reason.isEmpty() ? outcome : reason);
    const QString line = QStringLiteral("备份 ") + outcome + QLatin1Char(' ') + LogText(source);
    view.ShowProgressLine(line);
    WriteWorkLogFile(line);
    if (!reason.isEmpty()) {
        const QString because = QStringLiteral("    原因：") + reason;
        view.ShowProgressLine(because);
        WriteWorkLogFile(because);
    }
}

} // namespace quorvel
