/*
 * Reads and writes the catalogue's backup records with SQL through one reused CatalogueQuery,
 * which most steps close before setting new SQL. TaskLog holds one row per task, source folder,
 * target folder and disk; BackupLog holds one row per copied file under a task number; DiskInfo
 * holds one row per disk. TaskDetail and CopyDetail, used only when present, add nanosecond times
 * and a digest. CollectNewestRecords joins the task and file rows in memory and feeds each path to
 * a NewestByPath table; both the pass's time load and the disk statistics use it. RecordBackupFile
 * keeps a TaskNumberCache so that the files after a task's first reuse its TaskLog number, and the
 * summary functions count the files recorded under a start time.
 */
#include "engine/BackupRecords.h"

#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/CatalogueStore.h"
#include "catalogue/OlderCopies.h"
#include "catalogue/SqlQuoting.h"
#include "engine/CatalogueRead.h"
#include "engine/DiskCopies.h"
#include "engine/NewestByPath.h"
#include "engine/Notifier.h"
#include "engine/ProgressView.h"
#include "engine/TextForms.h"
#include "engine/WorkLog.h"
#include "platform/Volumes.h"

#include <QHash>
#include <QSet>

#include <limits>
#include <string>

namespace quorvel {

using namespace Qt::StringLiterals;

namespace {

// A TaskLog row as the join with BackupLog uses it.
struct RecordingTask {
    // The raw bytes of SourDir, so paths are built byte for byte without decoding.
    QByteArray sourceFolder;
    // A NULL SourDir makes every path of this task read as the empty text.
    bool sourceNull = false;
    // Passed to NewestByPath::Offer as the order that decides which task's row of a path wins.
    qint64 order = -1; // its BackupTime
};

// The tasks by number, only the disk vol's when vol is not empty. A number
// may stand in several rows; each joins the file rows of that number.
QHash<qint64, QList<RecordingTask>> TasksByNumber(CatalogueQuery& query, const QString& vol) {
    // Keyed by TaskNumber; rows that share a number append to the same list.
    QHash<qint64, QList<RecordingTask>> tasks;
    // TaskDetail is optional. Without it, every order comes from the local-time text.
    const bool detail = HasTable(query, QStringLiteral("TaskDetail"));
    query.Close();
    // The LEFT JOIN keeps tasks that have no TaskDetail row; their field 3 is then NULL and the
    // fallback below applies.
    query.SetSql(QStringLiteral("SELECT TaskLog.TaskNumber, TaskLog.BackupTime, TaskLog.SourDir") +
                 (detail ? u", TaskDetail.BackupTimeNs FROM TaskLog LEFT JOIN TaskDetail ON "_s
                           u"TaskDetail.TaskID = TaskLog.ID"_s
                         : u" FROM TaskLog"_s) +
                 (vol.isEmpty() ? QString() : u" WHERE TaskLog.DiskVol='"_s + vol + u"'"_s));
    query.Open();
    for (; !query.Eof(); query.Next()) {
        // A task without a number can join no file row.
        if (query.FieldIsNull(0))
            continue;
        RecordingTask task;
        task.sourceFolder = query.FieldAsBytes(2);
        task.sourceNull = query.FieldIsNull(2);
        // The exact UTC nanoseconds are used when present. Otherwise the BackupTime text is
        // converted, and an unreadable text gets the lowest order.
        task.order = detail && !query.FieldIsNull(3) ? query.FieldAsInt64(3)
                                                     : TaskOrderOfLocalText(query.FieldAsView(1));
        tasks[query.FieldAsInt64(0)].append(task);
    }
    query.Close();
    return tasks;
}

// For example, {3, 7, 12} gives "3,7,12" for an IN list. Both callers make sure the list is not
// empty before using it.
QString TaskNumberList(const QList<qint64>& numbers) {
    QStringList texts;
    texts.reserve(numbers.size());
    for (qint64 number : numbers)
        texts.append(QString::number(number));
    return texts.join(QLatin1Char(','));
}

} // namespace

// Both checks must pass. The key check enforces 19 characters with digits in the digit places, and
// fromString also rejects out-of-range fields such as month 13, which the key accepts.
qint64 TaskOrderOfLocalText(QByteArrayView text) {
    const qint64 key = CatalogueTimeKey(text);
    // The lowest order makes such a task lose to any task with a readable time.
    if (key < 0)
        return std::numeric_limits<qint64>::min();
    const QDateTime local = QDateTime::fromString(QString::fromLatin1(text.data(), text.size()),
                                                  QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!local.isValid())
        return std::numeric_limits<qint64>::min();
    // Milliseconds times 1,000,000 gives nanoseconds, the unit of TaskDetail.BackupTimeNs, so both
    // kinds of order compare directly.
    return local.toMSecsSinceEpoch() * 1000000;
}

// Only the length and the 14 digit places are checked. The five separator places are skipped, not
// checked, so any character passes there.
qint64 CatalogueTimeKey(QByteArrayView text) {
    if (text.size() != 19)
        return -1;
    qint64 key = 0;
    for (int i = 0; i < 19; ++i) {
        if (i == 4 || i == 7 || i == 10 || i == 13 || i == 16)
            continue;
        const char c = text.at(i);
        if (c < '0' || c > '9')
            return -1;
        // At most 14 digits are read, so the key stays far inside qint64. Because the digits run
        // year first, a later time always gives a larger key.
        key = key * 10 + (c - '0');
    }
    return key;
}

// The rows are read as they lie, without the catalogue sorting them: the
// newest task's row of each path is kept as it comes by.
void CollectNewestRecords(CatalogueQuery& query, const QString& vol, NewestByPath& table,
                          const std::function<void()>& step) {
    // When vol is given, only that disk's tasks are read.
    const QHash<qint64, QList<RecordingTask>> tasks = TasksByNumber(query, vol);
    // With no tasks, no file row can join, and returning here also avoids an empty IN list.
    if (tasks.isEmpty())
        return;
    // CopyDetail is optional. Without it, every copy's time is the text key.
    const bool detail = HasTable(query, QStringLiteral("CopyDetail"));
    // Rows with a later one of their path on their disk are not wanted here.
    const OlderCopySkip skip = SkipOlderCopies(query);
    // The conditions are joined with AND. The skip's condition comes from SkipOlderCopies.
    QStringList conditions;
    if (!skip.condition.isEmpty())
        conditions.append(skip.condition);
    // With vol empty, all file rows are read and the hash lookup below does the filtering.
    if (!vol.isEmpty())
        conditions.append(u"BackupLog.TaskNumber IN ("_s + TaskNumberList(tasks.keys()) + u")"_s);
    // The skip joins first: a skipped row costs no look-up in CopyDetail.
    query.SetSql(
        QStringLiteral("SELECT BackupLog.TaskNumber, BackupLog.RelativePath, "
                       "BackupLog.FileName, BackupLog.FileTime, BackupLog.FileSize") +
        (detail ? u", CopyDetail.FileTimeNs"_s : QString()) + u" FROM BackupLog"_s + skip.join +
        (detail ? u" LEFT JOIN CopyDetail ON CopyDetail.BackupID = BackupLog.ID"_s : QString()) +
        (conditions.isEmpty() ? QString() : u" WHERE "_s + conditions.join(u" AND "_s)));
    query.Open();
    std::string path; // plain bytes: built a million times over
    int rows = 0;
    for (; !query.Eof(); query.Next()) {
        // Every row counts toward the 32, skipped ones too. step may throw (see
        // LoadBackedUpTimesUnless), which leaves the query open for the catcher to close.
        if (++rows % 32 == 0 && step)
            step();
        if (query.FieldIsNull(0))
            continue;
        // A file row whose number has no TaskLog row in the hash, such as one from another disk,
        // is dropped.
        const auto found = tasks.constFind(query.FieldAsInt64(0));
        if (found == tasks.constEnd())
            continue;
        const bool nullPart = query.FieldIsNull(1) || query.FieldIsNull(2);
        NewestRecord copy;
        // The size is parsed from its stored text.
        copy.size = ParseSize64Text(query.FieldAsView(4));
        // Two scales share copy.time: CopyDetail's nanoseconds, or otherwise the yyyymmddhhnnss
        // key. exactTime records which of the two it holds.
        if (detail && !query.FieldIsNull(5)) {
            copy.time = query.FieldAsInt64(5);
            copy.exactTime = true;
        } else {
            copy.time = CatalogueTimeKey(query.FieldAsView(3));
        }
        // One file row makes one offer per TaskLog row of its number, each with that row's source
        // folder and order.
        for (const RecordingTask& task : found.value()) {
            // A missing part makes the whole path missing, read as the empty text.
            path.clear();
            if (!nullPart && !task.sourceNull) {
                const QByteArrayView relative = query.FieldAsView(1);
                const QByteArrayView name = query.FieldAsView(2);
                // The parts are joined with no separator. RecordBackupFile stores RelativePath as
                // exactly what lies between the source folder and the name, so the join restores
                // the source path.
                path.append(task.sourceFolder.constData(), size_t(task.sourceFolder.size()))
                    .append(relative.data(), size_t(relative.size()))
                    .append(name.data(), size_t(name.size()));
            }
            // The view points into path, which is overwritten for the next offer, so Offer must
            // take what it needs before then.
            table.Offer(QByteArrayView(path.data(), qsizetype(path.size())), task.order, copy);
        }
    }
    query.Close();
}

void LoadBackedUpTimes(CatalogueQuery& query, ProgressView& view, NewestByPath& times) {
    // The table is cleared first so it holds only this load.
    times.clear();
    // The empty vol reads the records of all disks.
    CollectNewestRecords(query, QString(), times, [&view] { view.StepFileBar(); });
}

namespace {

// Used only to unwind out of CollectNewestRecords' row loop.
struct LoadCancelled {};

} // namespace

bool LoadBackedUpTimesUnless(CatalogueQuery& query, NewestByPath& times,
                             const std::function<bool()>& cancelled) {
    times.clear();
    try {
        // Throwing from step is the only way to stop CollectNewestRecords partway through.
        CollectNewestRecords(query, QString(), times, [&cancelled] {
            if (cancelled())
                throw LoadCancelled{};
        });
    } catch (const LoadCancelled&) {
        // The throw left the query open, and the partly filled table is cleared, so the caller
        // never sees a half-done load.
        query.Close();
        times.clear();
        return false;
    }
    return true;
}

bool AllTasksOnDisk(CatalogueQuery& query, const QString& vol) {
    query.Close();
    // Counts numbered tasks on another disk or on no disk. A count of zero, which includes an
    // empty TaskLog, means all tasks are on vol.
    query.SetSql(u"SELECT COUNT(*) FROM TaskLog WHERE TaskNumber IS NOT NULL AND "_s
                 u"(DiskVol IS NULL OR DiskVol<>'"_s +
                 vol + u"')"_s);
    query.Open();
    // An empty result answers false.
    const bool all = !query.Eof() && query.FieldAsInt64(0) == 0;
    query.Close();
    return all;
}

TaskNumberCache& ProcessTaskNumberCache() {
    // A function-local static, created at the first call and shared for the rest of the process.
    static TaskNumberCache cache;
    return cache;
}

QString CatalogueTimeText(const QDateTime& time) {
    // Uses the QDateTime's own time spec. This is the same format TaskOrderOfLocalText parses.
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool RegisterDisk(CatalogueQuery& query, const QString& vol, const QDateTime& start,
                  const QString& targetFolder, const VolumeTable& volumes) {
    const QString startText = CatalogueTimeText(start);
    query.Close();
    query.SetSql(u"SELECT * FROM DiskInfo "_s + u"WHERE DiskVol='"_s + vol + u"'"_s);
    // ReadCatalogue returns nothing when the lookup fails, and then nothing is written.
    if (!ReadCatalogue(query, [&] {
            query.Open();
            return true;
        }))
        return false;
    // For a known disk, only EndBackupTime moves to this start.
    if (!query.Eof()) {
        query.Close();
        query.SetSql(u"UPDATE DiskInfo "_s + u"SET EndBackupTime='"_s + startText + u"' "_s +
                     u"WHERE DiskVol='"_s + vol + u"'"_s);
        query.ExecSql();
    } else {
        query.Close();
        query.SetSql(QStringLiteral("SELECT MAX(DiskMarkSN) FROM DiskInfo"));
        // The next DiskMarkSN is the highest plus one; 1 when the read fails or returns no row.
        const int number = ReadCatalogue(query, [&] {
                               query.Open();
                               return query.Eof() ? 1 : query.FieldAsInteger(0) + 1;
                           }).value_or(1);
        query.Close();
        // The total and used sizes are those of the volume holding the target folder.
        const DiskUsage usage = DiskUsageOfPath(targetFolder, volumes);
        query.SetSql(QStringLiteral("INSERT INTO DiskInfo") +
                     u"(DiskMarkSN,DiskVol,BeginBackupTime,EndBackupTime,"_s +
                     u"BackupFileNumber,AllFileSize,DiskSize,DiskUseSize) VALUES("_s +
                     QString::number(number) + u","_s + u"'"_s + vol + u"',"_s + u"'"_s +
                     startText + u"',"_s + u"'"_s + startText + u"',"_s + u"0,"_s +
                     u"'0000000000000000',"_s + u"'"_s + Size64Text(usage.total) + u"',"_s +
                     u"'"_s + Size64Text(usage.used) + u"')"_s);
        query.ExecSql();
    }
    query.Close();
    return true;
}

// The reverse of CatalogueTimeKey, without any time-zone conversion.
QString CatalogueTimeTextOfKey(qint64 key) {
    if (key < 0)
        return {}; // what an invalid time gives
    char text[20];
    // Filled from the right: ss, nn, hh, dd, mm, then the year.
    static constexpr int kPlaces[] = {18, 17, 15, 14, 12, 11, 9, 8, 6, 5, 3, 2, 1, 0};
    for (int place : kPlaces) {
        text[place] = char('0' + key % 10);
        key /= 10;
    }
    // The separators go into the five places the digit loop skipped.
    text[4] = text[7] = '-';
    text[10] = ' ';
    text[13] = text[16] = ':';
    return QString::fromLatin1(text, 19);
}

void RecordBackupFile(CatalogueQuery& query, TaskNumberCache& cache, const FolderPair& pair,
                      const QString& sourcePath, qint64 size, const QDateTime& writeTime,
                      const QDateTime& start, const QString& vol) {
    // The write time is converted to catalogue text and no nanoseconds are passed, so no
    // TaskDetail or CopyDetail row is written.
    RecordBackupFile(query, cache, pair, sourcePath, size, CatalogueTimeText(writeTime), start,
                     vol);
}

// seconds × 10^9 + nanoseconds, with each step checked for overflow; about 9.22 × 10^9 seconds or
// more overflows and gives nothing.
std::optional<qint64> NanosecondsOf(qint64 seconds, long nanoseconds) {
    qint64 scaled = 0;
    if (__builtin_mul_overflow(seconds, qint64(1000000000), &scaled) ||
        __builtin_add_overflow(scaled, qint64(nanoseconds), &scaled))
        return std::nullopt;
    return scaled;
}

void RecordBackupFile(CatalogueQuery& query, TaskNumberCache& cache, const FolderPair& pair,
                      const QString& sourcePath, qint64 size, const QString& writeTimeText,
                      const QDateTime& start, const QString& vol, std::optional<qint64> writeTimeNs,
                      const QByteArray& digest) {
    // The engine's own rows carry their exact times; the start's UTC
    // nanoseconds also tell apart two tasks of the same local-time text
    // (the hour a clock repeats).
    const bool exact = writeTimeNs.has_value();
    // The UTC milliseconds times 10^6, the same scale TaskOrderOfLocalText gives.
    const QString startNs = QString::number(start.toMSecsSinceEpoch() * 1000000);
    // The cached number is reused only when the start, both folders and the disk all match and a
    // number is held.
    if (cache.start != start || cache.sourceFolder != pair.sourceFolder ||
        cache.targetFolder != pair.targetFolder || cache.vol != vol || cache.taskNumber < 0) {
        const QString startText = CatalogueTimeText(start);
        cache.start = start;
        cache.sourceFolder = pair.sourceFolder;
        cache.targetFolder = pair.targetFolder;
        cache.vol = vol;
        // The number is reset before any statement runs. If a statement raises, the cache keeps
        // taskNumber -1, which forces a fresh lookup on the next call.
        cache.taskNumber = -1;
        const QString source = QuoteSqlText(pair.sourceFolder);
        const QString target = QuoteSqlText(pair.targetFolder);
        query.Close();
        // With an exact time, the TaskDetail nanoseconds must also match, so two tasks with the
        // same local text but different UTC starts get separate rows.
        query.SetSql(
            u"SELECT TaskNumber FROM TaskLog "_s + u"WHERE SourDir='"_s + source + u"' "_s +
            u"AND DestDir='"_s + target + u"' "_s + u"AND DiskVol='"_s + vol + u"' "_s +
            u"AND BackupTime=CDate('"_s + startText + u"') "_s +
            (exact
                 ? u"AND (SELECT BackupTimeNs FROM TaskDetail WHERE TaskID=TaskLog.ID)="_s + startNs
                 : QString()));
        query.Open();
        int number;
        if (!query.Eof()) {
            number = query.FieldAsInteger(0);
            query.Close();
        } else {
            query.Close();
            // A new task gets the highest number plus one.
            query.SetSql(QStringLiteral("SELECT MAX(TaskNumber) FROM TaskLog "));
            query.Open();
            number = query.Eof() ? 1 : query.FieldAsInteger(0) + 1;
            query.Close();
            query.SetSql(QStringLiteral("INSERT INTO TaskLog ") +
                         u"(TaskNumber,BackupTime,DiskVol,SourDir,DestDir) VALUES("_s +
                         QString::number(number) + u","_s + u"'"_s + startText + u"',"_s + u"'"_s +
                         vol + u"',"_s + u"'"_s + source + u"',"_s + u"'"_s + target + u"')"_s);
            query.ExecSql();
            // last_insert_rowid ties the TaskDetail row to the TaskLog row just inserted, so it
            // must directly follow that insert on the same query.
            if (exact) {
                query.SetSql(u"INSERT INTO TaskDetail(TaskID,BackupTimeNs) "_s
                             u"VALUES(last_insert_rowid(),"_s +
                             startNs + u")"_s);
                query.ExecSql();
            }
        }
        cache.taskNumber = number;
    }
    // The relative part is what lies between the folder and the name. For example, a folder of 3
    // characters, a path of 10 and a name of 5 give mid(3, 2).
    const QString fileName = LastComponent(sourcePath);
    const QString relative = sourcePath.mid(
        pair.sourceFolder.size(), sourcePath.size() - pair.sourceFolder.size() - fileName.size());
    // The values are bound rather than spliced into the SQL, so file names need no quoting here.
    query.ExecBound(
        QStringLiteral("INSERT INTO BackupLog"
                       "(TaskNumber,FileName,RelativePath,FileSize,FileTime) "
                       "VALUES(?,?,?,?,?)"),
        {qint64(cache.taskNumber), fileName, relative, Size64Text(size), writeTimeText});
    // The CopyDetail insert must directly follow the BackupLog insert for last_insert_rowid to
    // name that row. A digest is stored only together with an exact time.
    if (exact && !digest.isEmpty())
        query.ExecBound(QStringLiteral("INSERT INTO CopyDetail(BackupID,FileTimeNs,Digest) "
                                       "VALUES(last_insert_rowid(),?,?)"),
                        {*writeTimeNs, digest});
    else if (exact)
        query.ExecBound(QStringLiteral("INSERT INTO CopyDetail(BackupID,FileTimeNs) "
                                       "VALUES(last_insert_rowid(),?)"),
                        {*writeTimeNs});
}

void UpdateDiskStatistics(CatalogueQuery& query, const QString& vol, const QString& targetFolder,
                          const VolumeTable& volumes, ProgressView& view) {
    NewestByPath newest;
    // If the catalogue read fails, nothing is written and the query is closed.
    const bool read = ReadCatalogue(query, [&] {
                          CollectNewestRecords(query, vol, newest, [&view] { view.StepFileBar(); });
                          return true;
                      }).has_value();
    if (!read) {
        query.Close();
        return;
    }
    // The number of distinct paths on the disk, and NewestByPath::Sum over them.
    const qsizetype count = newest.size();
    const qint64 sum = newest.Sum();
    // The table is freed before the write, since only the count and sum are needed.
    newest.clear();
    query.Close();
    WriteDiskStatistics(query, vol, targetFolder, volumes, count, sum);
}

void WriteDiskStatistics(CatalogueQuery& query, const QString& vol, const QString& targetFolder,
                         const VolumeTable& volumes, qsizetype count, qint64 sum) {
    query.Close();
    const DiskUsage usage = DiskUsageOfPath(targetFolder, volumes);
    query.SetSql(QStringLiteral("UPDATE DiskInfo ") + u"SET BackupFileNumber="_s +
                 QString::number(count) + u","_s + u"AllFileSize='"_s + Size64Text(sum) + u"',"_s +
                 u"DiskSize='"_s + Size64Text(usage.total) + u"',"_s + u"DiskUseSize='"_s +
                 Size64Text(usage.used) + u"' "_s + u"WHERE DiskVol='"_s + vol + u"'"_s);
    query.ExecSql();
}

std::optional<QStringList> RunSummaryLines(const QDateTime& start,
                                           const QString& connectionString) {
    // Tasks are found by their exact local start text, so every pass and disk that shares this
    // start is counted.
    const QString startText = CatalogueTimeText(start);
    CatalogueQuery query(connectionString);
    const QueryRelease release(query);
    return ReadCatalogue(query, [&] {
        int count = 0;
        qint64 sum = 0;
        // The task's rows first (a few), then only their files are read.
        query.SetSql(QStringLiteral("SELECT TaskNumber FROM TaskLog WHERE BackupTime=CDate('") +
                     startText + u"')"_s);
        query.Open();
        QHash<qint64, int> tasks; // number, rows holding it
        for (; !query.Eof(); query.Next())
            if (!query.FieldIsNull(0))
                ++tasks[query.FieldAsInt64(0)];
        query.Close();
        if (!tasks.isEmpty()) {
            query.SetSql(QStringLiteral("SELECT TaskNumber, FileSize FROM BackupLog WHERE "
                                        "TaskNumber IN (") +
                         TaskNumberList(tasks.keys()) + u")"_s);
            query.Open();
            for (; !query.Eof(); query.Next()) {
                // A file row counts once per TaskLog row holding its number. For example, two rows
                // and a 100-byte file add 2 files and 200 bytes.
                const int times = tasks.value(query.FieldAsInt64(0));
                count += times;
                sum += times * ParseSize64Text(query.FieldAsView(1));
            }
            query.Close();
        }
        return RunSummaryText(count, sum, start);
    });
}

QStringList RunSummaryText(int count, qint64 sum, const QDateTime& start) {
    // ShowSummaryLines depends on there being these three lines, in this order.
    return QStringList{QStringLiteral("本次成功备份 ") + QString::number(count) +
                           QStringLiteral(" 个文件"),
                       QStringLiteral("总大小 ") + SizeText(sum),
                       QStringLiteral("备份时间: \n") + CatalogueTimeText(start)};
}

QStringList ShowRunSummary(const QDateTime& start, ProgressView& view, Notifier& notifier,
                           const QStringList& notes, const QStringList& popupNotes) {
    // If the catalogue cannot be read, nothing is shown and an empty list comes back.
    const std::optional<QStringList> lines = RunSummaryLines(start, CatalogueConnectionString());
    if (!lines)
        return {};
    return ShowSummaryLines(*lines, view, notifier, notes, popupNotes);
}

QStringList ShowSummaryLines(QStringList lines, ProgressView& view, Notifier& notifier,
                             const QStringList& notes, const QStringList& popupNotes) {
    // The notes reach only the work log and the returned lines; the popupNotes also reach the
    // popup.
    lines.append(notes);
    lines.append(popupNotes);
    for (const QString& line : std::as_const(lines))
        WriteWorkLog(view, line);
    // A rule of 38 dashes closes the block in the work log.
    WriteWorkLog(view, QString(38, QLatin1Char('-')));
    // Needs at least three lines. The popup gets the first two lines as they are and the third
    // followed by each popup note.
    QString text = lines.at(2);
    for (const QString& note : popupNotes)
        text += QLatin1Char('\n') + note;
    notifier.ShowNotification(lines.at(0), lines.at(1), text);
    return lines;
}

} // namespace quorvel
