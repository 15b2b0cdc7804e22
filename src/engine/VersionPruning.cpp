/*
 * Finds the older versions of the copies on one disk and removes them, together with their
 * catalogue rows. The rows are deleted first, in one transaction, and the files are deleted only
 * after the commit, so a failed statement leaves every file in place. PruneVersionsOlderThan
 * applies an age cutoff to the disk's version list. SpaceMaker keeps its own oldest-first list and
 * removes batches from it until the bytes asked for are covered.
 */
#include "engine/VersionPruning.h"

#include "catalogue/CatalogueQuery.h"
#include "catalogue/HeldCopies.h"
#include "engine/TextForms.h"
#include "platform/FileMoves.h"

#include <algorithm>

namespace quorvel {

using namespace Qt::StringLiterals;

QList<DiskCopy> VersionsOnDisk(CatalogueQuery& query, const QString& vol) {
    const QHash<QString, QList<DiskCopy>> byPath = CopiesByPath(CopiesOnDisk(query, vol));
    QList<DiskCopy> versions;
    for (const QList<DiskCopy>& copies : byPath)
        versions.append(copies.mid(1));
    std::sort(versions.begin(), versions.end(),
              [](const DiskCopy& a, const DiskCopy& b) { return IsLaterCopy(b, a); });
    return versions;
}

PruneResult RemoveVersions(CatalogueQuery& query, CopyRoots& roots,
                           const QList<DiskCopy>& versions) {
    PruneResult result;
    if (versions.isEmpty())
        return result;
    QList<qint64> ids;
    for (const DiskCopy& copy : versions)
        ids.append(copy.id);
    // The delete runs with synchronous FULL, and NORMAL is restored after both the commit and a
    // rollback. Errors from the rollback are swallowed so that the first error is the one
    // rethrown.
    ExecStatement(query, QStringLiteral("PRAGMA synchronous = FULL"));
    ExecStatement(query, QStringLiteral("BEGIN TRANSACTION"));
    try {
        ForgetRows(query, ids);
        ExecStatement(query, QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            ExecStatement(query, QStringLiteral("ROLLBACK"));
            ExecStatement(query, QStringLiteral("PRAGMA synchronous = NORMAL"));
        } catch (...) {
        }
        throw;
    }
    ExecStatement(query, QStringLiteral("PRAGMA synchronous = NORMAL"));
    // Rows are counted even when their file is missing. count and bytes include only files that
    // were found and then removed, with the size taken from the stat made before removal.
    result.rows = ids.size();
    for (const DiskCopy& copy : versions) {
        const QStringList place = PlaceOf(copy, false);
        const Folder& root = roots.Of(copy.destDir);
        const std::optional<struct stat> st = StatFileBelow(root, place);
        if (st && RemoveFileBelow(root, place)) {
            ++result.count;
            result.bytes += qint64(st->st_size);
        }
    }
    return result;
}

PruneResult PruneVersionsOlderThan(CatalogueQuery& query, CopyRoots& roots, const QString& vol,
                                   int days, const QDateTime& now) {
    // The cutoff is in nanoseconds since the epoch, the scale copy.order is compared at; with days
    // 30, only versions ordered before now minus 30 days are removed.
    const qint64 cutoff = now.addDays(-days).toMSecsSinceEpoch() * 1000000;
    QList<DiskCopy> old;
    for (const DiskCopy& copy : VersionsOnDisk(query, vol))
        if (copy.order < cutoff)
            old.append(copy);
    return RemoveVersions(query, roots, old);
}

QString PruneLine(const PruneResult& result) {
    return QStringLiteral("清理旧版本 %1 个, 释放 ").arg(result.count) + SizeText(result.bytes);
}

SpaceMaker::SpaceMaker(CatalogueQuery& query, CopyRoots& roots, const QString& vol)
    : query_(query), roots_(roots), vol_(vol) {}

bool SpaceMaker::Free(qint64 bytes) {
    // Read again once used up: the pass's own replacements add versions.
    if (versions_.isEmpty())
        versions_ = VersionsOnDisk(query_, vol_);
    if (versions_.isEmpty())
        return false;
    // At least one, and as many of the oldest as hold what is asked for.
    qsizetype take = 0;
    qint64 sum = 0;
    // At least one version is always taken, and negative sizes count as 0. With sizes 100, 300 and
    // 50 and bytes 350, two are taken (sum 400); with bytes 0, only one.
    while (take < versions_.size() && (take == 0 || sum < bytes))
        sum += qMax<qint64>(versions_.at(take++).size, 0);
    const QList<DiskCopy> batch = versions_.mid(0, take);
    // The batch leaves the list before removal, so if RemoveVersions raises, those versions are
    // not tried again until the list is read anew. true means a batch was tried, even if no file
    // was found.
    versions_.remove(0, take);
    const PruneResult result = RemoveVersions(query_, roots_, batch);
    removed_.count += result.count;
    removed_.bytes += result.bytes;
    removed_.rows += result.rows;
    return true;
}

} // namespace quorvel
