#pragma once

#include "catalogue/CatalogueStore.h"
#include "disks/CopyCheck.h"

#include <QString>

namespace quorvel {

// What became of a damaged copy.
struct DamagedCopyOutcome {
    bool setAside = false; // moved aside and its row removed
    QString line;          // for the work log and the check's summary
};

// Puts a copy a read check found damaged out of the backup's way: the copy
// is moved on its disk into the target folder's Quorvel.Damaged folder, at
// its own place below the target (a taken name gets a number), and then its
// row is removed, so the next backup copies the file again from its source.
// Nothing is deleted. Where an older copy of the path stays on the disk, it
// becomes the newest one, and is moved from its task's versions folder into
// the mirror, where the newest copy lies.
class DamagedCopies {
public:
    explicit DamagedCopies(const QString& connectionString = CatalogueConnectionString());

    // The copy of finding (problem Damaged) on the disk mounted at mountPoint.
    DamagedCopyOutcome SetAside(const CopyFinding& finding, const QString& mountPoint);

private:
    bool RowStillThere(qint64 backupId);
    void RemoveRow(qint64 backupId, qint64 olderBackupId);

    QString connectionString_;
};

} // namespace quorvel
