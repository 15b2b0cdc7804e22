#pragma once

#include "restore/RestoreQueue.h"

#include <QList>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace quorvel {

class CatalogueQuery;

// What a restore of many files takes from the catalogue before it starts:
// for each chosen file only where its newest copy lies (its row, its disk),
// found in one pass over the rows. The files' paths and texts are read in
// batches as the restore reaches them (ReadPlannedFiles), so the memory a
// restore needs grows by a few dozen bytes a file, not by its paths.
struct RestorePlan {
    RestoreByDisk byDisk;  // Planned only, in the order the copies were recorded
    QStringList unmatched; // chosen paths at or below which no file was recorded
    qsizetype files = 0;   // planned in all
};

// The newest copy of every recorded file at or below the chosen paths (absolute
// paths of files or folders; empty: every file), with asOfNs the newest whose
// task started at or before it (UTC nanoseconds; a file recorded only later
// is not planned). Throws CatalogueError; the statement is then query.Sql().
RestorePlan BuildRestorePlan(CatalogueQuery& query, const QStringList& chosen,
                             std::optional<qint64> asOfNs = std::nullopt);

// How many planned copies are read from the catalogue at once.
constexpr qsizetype kPlannedBatch = 512;

// The files of planned copies (at most kPlannedBatch), in their order; a
// copy whose row is gone from the catalogue since is left out. Throws
// CatalogueError; the statement is then query.Sql().
QList<RestoreFile> ReadPlannedFiles(CatalogueQuery& query, const QList<PlannedCopy>& planned);

// The files of the batch of planned that starts at at (kPlannedBatch copies
// or the rest); nothing when the catalogue cannot be read (the statement
// then goes to the debug log).
std::optional<QList<RestoreFile>> ReadPlannedBatch(CatalogueQuery& query,
                                                   const QList<PlannedCopy>& planned, qsizetype at);

} // namespace quorvel
