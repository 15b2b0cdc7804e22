#pragma once

#include "catalogue/CatalogueStore.h"
#include "catalogue/TaskOrder.h"
#include "disks/CopyCheck.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace quorvel {

class CatalogueQuery;

// One recorded copy of a file: a BackupLog row with its task. A path backed
// up again on the same disk keeps its older rows; the newest copy on a disk
// lies in the mirror, each older one below the versions folder of its own
// task (see StoredPathOf).
struct CopyVersion {
    QString sourcePath;   // the file it is a copy of
    QString sourceFolder; // the backup source folder of its task
    QString destDir;      // the target folder it was written below
    quint32 volumeSerial = 0;
    qint64 size = 0;   // the recorded size
    QString fileTime;  // the recorded last-write time, catalogue text
    QString taskTime;  // the task's start, catalogue text (TaskLog.BackupTime)
    TaskOrder order;   // the task's place in time
    qint64 rowId = 0;  // BackupLog.ID: orders two rows of one path in one task
    QByteArray digest; // of its content (ContentDigest); empty when not recorded
    bool newestOnDisk = true;

    // Where the copy lies below its target folder.
    QString PlaceBelowTarget() const;
    // Where it lies: the target folder and the place below it.
    QString StoredPath() const { return destDir + PlaceBelowTarget(); }
};

// Every recorded copy of every path (compared exactly), newest first, each
// marked newest on its disk or not.
using CopyVersionsByPath = QHash<QString, QList<CopyVersion>>;

// Reads them through query. Throws CatalogueError; the statement is then
// query.Sql().
CopyVersionsByPath LoadCopyVersions(CatalogueQuery& query);

// The statement that reads every recorded copy with its task, in no
// particular order (where: a condition on its rows, e.g. on BackupLog.ID;
// empty for all), and its rows one by one as CopyVersion (newestOnDisk left
// true). Throws CatalogueError; the statement is then query.Sql().
QString CopyVersionsSql(bool taskDetail, bool digest, const QString& where = QString());
class CopyVersionRows {
public:
    // digest: read each copy's digest where the catalogue holds them.
    CopyVersionRows(CatalogueQuery& query, bool digest, const QString& where = QString());
    bool AtEnd() const;
    // The current row; moves to the next.
    CopyVersion Take();

private:
    CatalogueQuery& query_;
    bool detail_;
    bool digest_;
    // The texts of a task are read once and shared by all its rows.
    QHash<qint64, CopyVersion> tasks_;
};
// The same on its own query; nothing when the catalogue cannot be read (the
// statement then goes to the debug log).
std::optional<CopyVersionsByPath>
ReadCopyVersions(const QString& connectionString = CatalogueConnectionString());

// The copy a restore takes from versions (newest first): the newest one
// whose task started at or before limitNs (UTC nanoseconds), the newest of
// all without a limit; nullptr when there is none.
const CopyVersion* VersionAsOf(const QList<CopyVersion>& versions,
                               std::optional<qint64> limitNs = std::nullopt);

// The number of older copies (not the newest of their path on their disk)
// on each disk, by serial.
QHash<quint32, qint64> OlderCopiesByDisk(const CopyVersionsByPath& versions);

// Whether the digests of the copies are read with them: a check that does
// not read the copies through has no use for them.
enum class CopyDigests { Read, Skipped };

// Every recorded copy on every disk, the older versions too, each with its
// place: by disk serial (ascending), then source path, newest first.
// Nothing when the catalogue cannot be read (the statement then goes to the
// debug log).
std::optional<QList<RecordedCopy>>
ReadRecordedCopiesByDisk(CopyDigests digests = CopyDigests::Read,
                         const QString& connectionString = CatalogueConnectionString());

// A backup task's start as a restore can go back to it.
struct TaskStart {
    qint64 startNs = TaskOrder::kUnknownStart; // UTC nanoseconds
    QString text;                              // the catalogue text of its local start
};

// The distinct starts of the tasks that recorded files, newest first.
// Nothing when the catalogue cannot be read (the statement then goes to the
// debug log).
std::optional<QList<TaskStart>>
ReadTaskStarts(const QString& connectionString = CatalogueConnectionString());

} // namespace quorvel
