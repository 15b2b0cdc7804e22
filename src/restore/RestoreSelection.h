#pragma once

#include "catalogue/CatalogueStore.h"
#include "platform/VolumeTable.h"
#include "restore/RestoreQueue.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

class CatalogueQuery;
class Clock;

// The newest recorded copy of a file.
struct LatestCopy {
    QString StoredPath; // DestDir + where the copy lies below it (see StoredPathOf)
    quint32 VolumeSerial = 0;
    QString SourceFolder; // the backup source folder of that run
    QString DestDir;
    qint64 Size = 0;
    QString FileTime;  // the file's last-write time as recorded, catalogue text
    QByteArray Digest; // of the copy's content (ContentDigest); empty when not recorded
};

// The newest copy of every file the catalogue holds, by full source path
// (compared exactly). Throws CatalogueError when the query fails; the
// statement is then query.Sql().
QHash<QString, LatestCopy> LoadLatestCopies(CatalogueQuery& query);

// What the selection step leaves for the restore view.
struct RestoreSelection {
    enum class Outcome {
        NothingChosen,   // no file was ticked: the queue is emptied
        Planned,         // the queue holds the disks to restore from
        CatalogueFailed, // the copies could not be read: queue and button unchanged
    };
    Outcome outcome = Outcome::Planned;
    // Every line written while the step ran ("yyyy-mm-dd hh:nn:ss\t…").
    QStringList progressLines;
    // What the restore memo holds when the step ends: the disk plan (the
    // progress lines are cleared once the search is over), or the progress
    // lines so far when the step ended early.
    QStringList memoLines;
    RestoreByDisk byDisk;
    // The new state of "立即恢复"; nothing when the step leaves it as it was.
    std::optional<bool> restoreEnabled;
};

// The selection step: finds the newest copy of every chosen path (with
// asOfNs, the newest whose task started at or before it, UTC nanoseconds;
// a path without one is not restored), groups the copies by backup disk, looks each disk up in the
// register and where it is mounted now, and replaces queue with one entry per disk (mounted disks
// first, in descending serial order, then the others in ascending order).
// A failed catalogue statement goes to the debug log.
RestoreSelection
BuildRestoreSelection(const QStringList& chosenPaths, RestoreQueue& queue, const Clock& clock,
                      const VolumeTable& volumes = SystemVolumes(),
                      const QString& connectionString = CatalogueConnectionString(),
                      std::optional<qint64> asOfNs = std::nullopt);

// Replaces queue with one entry per disk of byDisk: looks each disk up in
// the register (through query) and where it is mounted now (mounted disks first, in
// descending serial order, then the others in ascending order) and appends
// the plan of each to memoLines. False when the register could not be read
// (the statement then goes to the debug log): the disks handled so far stay
// queued, the others are not looked at.
bool QueueRestoreDisks(const RestoreByDisk& byDisk, RestoreQueue& queue, QStringList& memoLines,
                       CatalogueQuery& query, const VolumeTable& volumes = SystemVolumes());

} // namespace quorvel
