#pragma once

#include "engine/DiskCopies.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace quorvel {

class CatalogueQuery;
class ProgressView;

// The older copies of a disk (never the latest copy of a path, the one in
// the mirror), oldest first. Raises on a failed statement.
QList<DiskCopy> VersionsOnDisk(CatalogueQuery& query, const QString& vol);

// What a pruning removed.
struct PruneResult {
    int count = 0;
    qint64 bytes = 0;
    qsizetype rows = 0; // the rows removed, whether or not their files were there
};

// Removes versions: their rows first, in one transaction on the disk, then
// their files, then the version folders left empty. Raises on a failed
// statement (nothing removed then).
PruneResult RemoveVersions(CatalogueQuery& query, CopyRoots& roots,
                           const QList<DiskCopy>& versions);

// The versions of tasks that started more than days days before now.
PruneResult PruneVersionsOlderThan(CatalogueQuery& query, CopyRoots& roots, const QString& vol,
                                   int days, const QDateTime& now);

// "清理旧版本 <n> 个, 释放 <size>"
QString PruneLine(const PruneResult& result);

// Frees room on a full disk, oldest versions first, a few at a time.
class SpaceMaker {
public:
    SpaceMaker(CatalogueQuery& query, CopyRoots& roots, const QString& vol);
    // Removes the oldest versions holding at least bytes; false when none
    // is left to remove.
    bool Free(qint64 bytes);
    const PruneResult& Removed() const { return removed_; }

private:
    CatalogueQuery& query_;
    CopyRoots& roots_;
    QString vol_;
    QList<DiskCopy> versions_; // oldest first, those not removed yet
    PruneResult removed_;
};

} // namespace quorvel
