/*
 * Builds the backup task history from the catalogue and the work log. ReadTaskRows reads the
 * TaskLog rows oldest first, and LoadTaskHistory merges rows with the same start text into one
 * entry, adding disk labels from DiskInfo and the work log's summary for that start. CountCopies
 * then adds up the copies recorded for each task and clears, from that entry's failed-file set,
 * every file a copy exists for. What is left in the set is added to the failures, and the entries
 * are sorted newest first. The lists entries and failedFiles grow in step, so one index serves
 * both, and entryOfTask leads from a task number to that index.
 */
#include "engine/TaskHistory.h"

#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueSchema.h"
#include "engine/CatalogueRead.h"
#include "engine/TextForms.h"
#include "engine/WorkLogTasks.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace quorvel {

using namespace Qt::StringLiterals;

namespace {

// One TaskLog row; its order holds the row id, the task number and the start in nanoseconds, and
// sorting and newest-row choice go by that order.
struct TaskRow {
    qint64 taskNumber = 0;
    QString startText;
    QString vol;
    QString sourceFolder;
    TaskOrder order;
};

QList<TaskRow> ReadTaskRows(CatalogueQuery& query) {
    // Without TaskDetail the statement has only five columns, so column 5 is read only when detail
    // is true.
    const bool detail = HasTaskDetail(query);
    query.SetSql(u"SELECT TaskLog.ID, TaskLog.TaskNumber, TaskLog.BackupTime, TaskLog.DiskVol, "
                 u"TaskLog.SourDir"_s +
                 (detail ? u", TaskDetail.BackupTimeNs"_s : QString()) + u" FROM TaskLog"_s +
                 NewestTaskJoin(detail));
    query.Open();
    QList<TaskRow> rows;
    for (; !query.Eof(); query.Next()) {
        TaskRow row;
        row.order.id = query.FieldAsInt64(0);
        row.taskNumber = query.FieldAsInt64(1);
        row.order.taskNumber = row.taskNumber;
        row.startText = query.FieldAsString(2);
        row.vol = query.FieldAsString(3);
        row.sourceFolder = query.FieldAsString(4);
        // A missing or NULL exact time becomes nullopt, which leaves TaskStartNs only the start
        // text to work from.
        const std::optional<qint64> exact =
            detail && !query.FieldIsNull(5) ? std::optional(query.FieldAsInt64(5)) : std::nullopt;
        row.order.startNs = TaskStartNs(exact, row.startText);
        rows.append(row);
    }
    query.Close();
    // Oldest first, so that a task's folders and disks come in the order it
    // used them.
    std::sort(rows.begin(), rows.end(),
              [](const TaskRow& a, const TaskRow& b) { return a.order < b.order; });
    return rows;
}

// Volume labels are upper-cased here and in DiskText, so the lookup ignores case; if a volume
// appears twice, QHash::insert keeps the row read last.
QHash<QString, int> ReadDiskNumbers(CatalogueQuery& query) {
    query.SetSql(QStringLiteral("SELECT DiskVol, DiskMarkSN FROM DiskInfo"));
    query.Open();
    QHash<QString, int> numbers;
    for (; !query.Eof(); query.Next())
        numbers.insert(query.FieldAsString(0).toUpper(), query.FieldAsInteger(1));
    query.Close();
    return numbers;
}

// A registered volume shows its disk number, e.g. 7 as "0007". Otherwise the volume text is parsed
// as a serial: "abcd1234" becomes 0xABCD1234 and then "ABCD-1234", and text that is not eight hex
// digits shows as "0000-0000".
QString DiskText(const QString& vol, const QHash<QString, int>& numbers) {
    const auto number = numbers.constFind(vol.toUpper());
    if (number != numbers.cend())
        return DiskNumberText(number.value());
    return SerialDisplayText(ParseSerialText(vol));
}

// The copies of every task (and those held out of BackupLog while they move
// on the disk), in one pass.
void CountCopies(CatalogueQuery& query, QList<TaskHistoryEntry>& entries,
                 const QHash<qint64, qsizetype>& entryOfTask,
                 const QHash<qint64, QString>& folderOfTask, QList<QSet<QString>>& failedFiles) {
    QString sql = QStringLiteral("SELECT TaskNumber, FileSize, RelativePath, FileName FROM "
                                 "BackupLog");
    // HeldCopy is read only where that table exists, so an older catalogue is read from BackupLog
    // alone.
    if (HasTable(query, QStringLiteral("HeldCopy")))
        sql += QStringLiteral(" UNION ALL SELECT TaskNumber, FileSize, RelativePath, FileName "
                              "FROM HeldCopy");
    query.SetSql(sql);
    query.Open();
    for (; !query.Eof(); query.Next()) {
        const qint64 task = query.FieldAsInt64(0);
        const auto entry = entryOfTask.constFind(task);
        if (entry == entryOfTask.cend())
            continue; // a row whose task is gone
        TaskHistoryEntry& history = entries[entry.value()];
        ++history.files;
        // The size is stored as sixteen hex digits; a malformed size adds 0 and leaves the file
        // still counted.
        history.bytes += ParseSize64Text(query.FieldAsView(1));
        // A file a first try failed and a later one copied is no failure.
        QSet<QString>& failed = failedFiles[entry.value()];
        // The key is the task's folder, the relative path and the file name passed through
        // LogText, the same escaping ReportFailure uses for a failed path. The isEmpty test avoids
        // building that text when the entry has no failures left to clear.
        if (!failed.isEmpty())
            failed.remove(LogText(folderOfTask.value(task) + query.FieldAsString(2) +
                                  query.FieldAsString(3)));
    }
    query.Close();
}

QList<TaskHistoryEntry> LoadTaskHistory(CatalogueQuery& query, const QStringList& workLogLines) {
    const QList<TaskRow> rows = ReadTaskRows(query);
    const QHash<QString, int> diskNumbers = ReadDiskNumbers(query);
    const QHash<QString, WorkLogTask> logTasks = FindWorkLogTasks(workLogLines);

    QList<TaskHistoryEntry> entries;
    // Holds one set per entry at the same index: the failed files the work log lists for that
    // start, or an empty set when the log has no matching task.
    QList<QSet<QString>> failedFiles;
    QHash<QString, qsizetype> entryOfStart;
    QHash<qint64, qsizetype> entryOfTask;
    QHash<qint64, QString> folderOfTask;
    for (const TaskRow& row : rows) {
        // All rows with exactly the same start text form one task, even when they carry different
        // task numbers.
        auto found = entryOfStart.constFind(row.startText);
        if (found == entryOfStart.cend()) {
            TaskHistoryEntry entry;
            entry.startText = row.startText;
            const auto log = logTasks.constFind(row.startText);
            if (log != logTasks.cend()) {
                entry.copiedAtTheTime = log->copiedCount;
                entry.failures = log->otherFailures;
                entry.logFirstLine = log->firstLine;
                entry.logLastLine = log->lastLine;
                failedFiles.append(log->failedFiles);
            } else {
                failedFiles.append(QSet<QString>());
            }
            found = entryOfStart.insert(row.startText, entries.size());
            entries.append(entry);
        }
        TaskHistoryEntry& entry = entries[found.value()];
        // The entry takes the order of its newest row; since the rows arrive oldest first, disks
        // and folders are appended in the order they were first used.
        entry.order = std::max(entry.order, row.order);
        const QString disk = DiskText(row.vol, diskNumbers);
        if (!entry.disks.contains(disk))
            entry.disks.append(disk);
        if (!entry.sourceFolders.contains(row.sourceFolder))
            entry.sourceFolders.append(row.sourceFolder);
        entryOfTask.insert(row.taskNumber, found.value());
        // A task number found on several rows keeps the folder of the row that sorts last, and
        // CountCopies puts that folder in front of every copy of the number.
        folderOfTask.insert(row.taskNumber, row.sourceFolder);
    }
    CountCopies(query, entries, entryOfTask, folderOfTask, failedFiles);
    for (qsizetype i = 0; i < entries.size(); ++i)
        entries[i].failures += int(failedFiles.at(i).size());
    std::sort(
        entries.begin(), entries.end(),
        [](const TaskHistoryEntry& a, const TaskHistoryEntry& b) { return a.order > b.order; });
    return entries;
}

} // namespace

std::optional<QList<TaskHistoryEntry>> ReadTaskHistory(const QString& connectionString,
                                                       const QStringList& workLogLines) {
    CatalogueQuery query(connectionString);
    // QueryRelease releases the query on every way out, including when ReadCatalogue turns a
    // failed read into nullopt.
    const QueryRelease release(query);
    return ReadCatalogue(query, [&] { return LoadTaskHistory(query, workLogLines); });
}

} // namespace quorvel
