/*
 * Reads the work log in one pass, gathering pass starts and failure lines since the last separator
 * into a pending list; each summary line closes that list into a WorkLogTask keyed by the start
 * time on the line below it. A separator or a summary empties the list, so nothing carries into
 * the next task.
 */
#include "engine/WorkLogTasks.h"

#include "catalogue/CatalogueTime.h"

#include <QDateTime>
#include <QList>
#include <QRegularExpression>

namespace quorvel {

namespace {

constexpr qsizetype kStampLength = 19; // "yyyy-mm-dd hh:nn:ss"
// The time stamps of the work log are the same clock's as the task's start,
// taken a moment later; a start moved on by a second or two to keep it
// unique stays within this of its first pass.
constexpr qint64 kStartSlackSeconds = 60;

// One remembered line: a pass start has its stamp, a file failure its path, and any other failure
// only other set.
struct Pending {
    int line;
    QString stamp; // of a pass start; empty for a failure
    QString failedFile;
    bool other = false;
};

// Only a line of exactly 38 dashes counts; 37 or 39 dashes do not.
bool IsSeparator(const QString& line) {
    return line.size() == 38 && line.count(QLatin1Char('-')) == 38;
}

QString PassStartStamp(const QString& line) {
    static const QString kPassStart = QStringLiteral("  文件备份开始");
    if (line.size() == kStampLength + kPassStart.size() && line.endsWith(kPassStart))
        return line.left(kStampLength);
    return {};
}

int CopiedCount(const QStringList& lines, int summaryLine) {
    static const QRegularExpression kCopied(QStringLiteral("^本次成功备份 (\\d+) 个文件$"));
    for (int i = summaryLine - 1; i >= 0 && i >= summaryLine - 2; --i) {
        const QRegularExpressionMatch match = kCopied.match(lines.at(i));
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    return -1;
}

WorkLogTask TaskOf(const QStringList& lines, int summaryLine, const QString& start,
                   const QList<Pending>& pending) {
    WorkLogTask task;
    task.lastLine = summaryLine + 1;
    task.copiedCount = CopiedCount(lines, summaryLine);
    const QDateTime startTime = ParseCatalogueTime(start);
    // Stamps compare as plain strings, which orders these fixed-width stamps by time; a start of
    // hh:05:30 gives hh:04:30, and a start that does not parse is used as it is.
    const QString earliest =
        startTime.isValid() ? FormatCatalogueTime(startTime.addSecs(-kStartSlackSeconds)) : start;
    for (const Pending& entry : pending) {
        // Failures before the chosen pass start, such as those of a run cut short, are skipped.
        if (task.firstLine < 0) {
            if (!entry.stamp.isEmpty() && entry.stamp >= earliest)
                task.firstLine = entry.line;
            continue;
        }
        if (!entry.failedFile.isEmpty())
            task.failedFiles.insert(entry.failedFile);
        else if (entry.other)
            ++task.otherFailures;
    }
    if (task.firstLine < 0)
        task.firstLine = task.copiedCount >= 0 ? summaryLine - 2 : summaryLine;
    return task;
}

} // namespace

QHash<QString, WorkLogTask> FindWorkLogTasks(const QStringList& lines) {
    static const QString kSummary = QStringLiteral("备份时间: ");
    static const QStringList kFileFailures{QStringLiteral("备份 失败 "),
                                           QStringLiteral("备份 中止 ")};
    static const QString kReadFailure = QStringLiteral("读取 失败 ");
    static const QString kTaskError = QStringLiteral("  备份出错：");
    QHash<QString, WorkLogTask> tasks;
    QList<Pending> pending; // since the last separator
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (IsSeparator(line)) {
            pending.clear();
        } else if (const QString stamp = PassStartStamp(line); !stamp.isEmpty()) {
            pending.append({i, stamp, {}, false});
        } else if (line == kSummary && i + 1 < lines.size()) {
            const QString& start = lines.at(i + 1);
            tasks.insert(start, TaskOf(lines, i, start, pending));
            pending.clear();
            ++i;
        } else if (pending.isEmpty()) {
            continue; // nothing of a task has begun
        } else if (line.startsWith(kFileFailures.at(0)) || line.startsWith(kFileFailures.at(1))) {
            // Both failure prefixes have the same length, so one cut takes the path from either.
            pending.append({i, {}, line.mid(kFileFailures.at(0).size()), false});
        } else if (line.startsWith(kReadFailure) || line.indexOf(kTaskError) == kStampLength) {
            pending.append({i, {}, {}, true});
        }
    }
    return tasks;
}

} // namespace quorvel
