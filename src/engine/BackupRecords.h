#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace quorvel {

class CatalogueQuery;
class NewestByPath;
class Notifier;
class ProgressView;
class VolumeTable;

// The source folder and target folder a copy belongs to.
struct FolderPair {
    QString sourceFolder;
    QString targetFolder;
};

// The TaskLog row used last; only saves a lookup, the catalogue stays the
// reference.
struct TaskNumberCache {
    QDateTime start;
    QString sourceFolder;
    QString targetFolder;
    QString vol;
    int taskNumber = -1;
};

// The process-wide TaskNumberCache.
TaskNumberCache& ProcessTaskNumberCache();

// "yyyy-mm-dd hh:nn:ss"
QString CatalogueTimeText(const QDateTime& time);

// Registers the disk of a pass (a new one gets the next disk number), or
// updates its latest backup time. False when the lookup failed (logged).
bool RegisterDisk(CatalogueQuery& query, const QString& vol, const QDateTime& start,
                  const QString& targetFolder, const VolumeTable& volumes);

// Records one copied file under its task, creating the TaskLog row at the
// task's first file from that folder to that disk. With writeTimeNs (the
// file's write time, UTC nanoseconds) the copy's exact time goes into
// CopyDetail (with the digest of the copy's bytes, when given: the catalogue
// then must hold CopyDetail's Digest column), and a new task's start into
// TaskDetail, by the same query (so within the caller's transaction). Raises
// on a failed statement.
void RecordBackupFile(CatalogueQuery& query, TaskNumberCache& cache, const FolderPair& pair,
                      const QString& sourcePath, qint64 size, const QDateTime& writeTime,
                      const QDateTime& start, const QString& vol);
// The same with the write time as its catalogue text.
void RecordBackupFile(CatalogueQuery& query, TaskNumberCache& cache, const FolderPair& pair,
                      const QString& sourcePath, qint64 size, const QString& writeTimeText,
                      const QDateTime& start, const QString& vol,
                      std::optional<qint64> writeTimeNs = std::nullopt,
                      const QByteArray& digest = {});

// A file time as UTC nanoseconds; nothing beyond what 64 bits hold.
std::optional<qint64> NanosecondsOf(qint64 seconds, long nanoseconds);

// The catalogue text of a yyyymmddhhnnss number (LocalTimeKey's): the same
// text CatalogueTimeText gives for that local time, without a time-zone lookup.
QString CatalogueTimeTextOfKey(qint64 key);

// Every recorded path (source folder, relative path and name) with the copy
// of its newest task's row, as the catalogue's join of BackupLog and TaskLog
// gives them; only the disk vol's rows when vol is not empty. Tasks are
// ordered by their UTC start where TaskDetail holds it (else by their local
// text, read as local time), copies carry their exact time where CopyDetail
// holds it. step is called every 32 rows. Raises on a failed statement.
void CollectNewestRecords(CatalogueQuery& query, const QString& vol, NewestByPath& table,
                          const std::function<void()>& step);

// What a pass compares the source files with: the newest recorded write time
// of every file the catalogue knows (CollectNewestRecords over all disks),
// the view's file bar stepping as the rows go by. Raises on a failed
// statement.
void LoadBackedUpTimes(CatalogueQuery& query, ProgressView& view, NewestByPath& times);

// A task's order (UTC nanoseconds) from its local-time text, for a task
// without its UTC start; the lowest order when the text is not a time.
qint64 TaskOrderOfLocalText(QByteArrayView text);

// "yyyy-mm-dd hh:nn:ss" as its yyyymmddhhnnss number, -1 when it is not one.
qint64 CatalogueTimeKey(QByteArrayView text);

// Counts the distinct files with a copy on the disk and their newest sizes,
// measures the disk and stores it all in its DiskInfo row.
void UpdateDiskStatistics(CatalogueQuery& query, const QString& vol, const QString& targetFolder,
                          const VolumeTable& volumes, ProgressView& view);
// The same statistics from a count and sum already known.
void WriteDiskStatistics(CatalogueQuery& query, const QString& vol, const QString& targetFolder,
                         const VolumeTable& volumes, qsizetype count, qint64 sum);
// Whether every task row names the disk vol: the newest copies on the disk
// are then the newest copies of all.
bool AllTasksOnDisk(CatalogueQuery& query, const QString& vol);

// LoadBackedUpTimes without the progress view, for a thread of its own:
// false, with times empty and the query closed, when cancelled() turned true
// while reading.
bool LoadBackedUpTimesUnless(CatalogueQuery& query, NewestByPath& times,
                             const std::function<bool()>& cancelled);

// The three summary lines of the task that started at start: the files
// recorded under it (all its passes and disks), their size, its start time.
// Nothing when the catalogue cannot be read (the statement goes to the debug
// log).
std::optional<QStringList> RunSummaryLines(const QDateTime& start, const QString& connectionString);

// The task's summary: three lines to the work log and the popup; answers
// them (nothing when they could not be made).
// popupNotes follow the notes in the work log, and the popup's last text.
QStringList ShowRunSummary(const QDateTime& start, ProgressView& view, Notifier& notifier,
                           const QStringList& notes = {}, const QStringList& popupNotes = {});

// The three summary lines for a task that recorded count files of sum bytes.
QStringList RunSummaryText(int count, qint64 sum, const QDateTime& start);
// The same summary from lines already made (RunSummaryText).
QStringList ShowSummaryLines(QStringList lines, ProgressView& view, Notifier& notifier,
                             const QStringList& notes = {}, const QStringList& popupNotes = {});

} // namespace quorvel
