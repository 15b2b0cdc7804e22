#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace quorvel {

class CatalogueQuery;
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

// "yyyy-mm-dd hh:nn:ss"
QString CatalogueTimeText(const QDateTime& time);

// Registers the disk of a pass (a new one gets the next disk number), or
// updates its latest backup time. False when the lookup failed (logged).
bool RegisterDisk(CatalogueQuery& query, const QString& vol, const QDateTime& start,
                  const QString& targetFolder, const VolumeTable& volumes);

// Records one copied file under its task, creating the TaskLog row at the
// task's first file from that folder to that disk. Raises on a failed statement.
void RecordBackupFile(CatalogueQuery& query, TaskNumberCache& cache, const FolderPair& pair,
                      const QString& sourcePath, qint64 size, const QDateTime& writeTime,
                      const QDateTime& start, const QString& vol);

// Forgets the rows of the copies of paths on the disk vol, before those
// copies are replaced by newer ones: a row never describes a copy that is
// gone. Raises on a failed statement.
void ForgetReplacedCopies(CatalogueQuery& query, const QString& vol, const QStringList& paths);

// Counts the distinct files with a copy on the disk and their newest sizes,
// measures the disk and stores it all in its DiskInfo row.
void UpdateDiskStatistics(CatalogueQuery& query, const QString& vol, const QString& targetFolder,
                          const VolumeTable& volumes, ProgressView& view);

// The three summary lines of the task that started at start: the files
// recorded under it (all its passes and disks), their size, its start time.
// Nothing when the catalogue cannot be read (the statement goes to the debug
// log).
std::optional<QStringList> RunSummaryLines(const QDateTime& start, const QString& connectionString);

// The task's summary: three lines to the work log and the popup; answers
// them (nothing when they could not be made).
QStringList ShowRunSummary(const QDateTime& start, ProgressView& view, Notifier& notifier);

} // namespace quorvel
