#pragma once

#include "catalogue/CatalogueStore.h"
#include "restore/RestoreTree.h"

#include <QString>
#include <QtGlobal>

namespace quorvel {

// How filling the tree from the catalogue ended; the numbers are the ones
// the program has always answered.
enum class FillResult {
    Filled = 0,
    FolderQueryFailed = 1,
    FileQueryFailed = 2,
};

// The tree's two statements: every recorded folder, then every file in
// folder and name order.
inline constexpr char kRestoreTreeFolderSql[] =
    "SELECT TaskLog.SourDir+ BackupLog.RelativePath AS FilePath FROM BackupLog INNER JOIN "
    "TaskLog ON BackupLog.TaskNumber = TaskLog.TaskNumber GROUP BY "
    "TaskLog.SourDir+BackupLog.RelativePath";
inline constexpr char kRestoreTreeFileSql[] =
    "SELECT TaskLog.SourDir+ BackupLog.RelativePath AS FilePath, BackupLog.FileName FROM "
    "BackupLog INNER JOIN TaskLog ON BackupLog.TaskNumber = TaskLog.TaskNumber ORDER BY "
    "TaskLog.SourDir+BackupLog.RelativePath ASC,BackupLog.FileName ASC";

// Fills the tree with every folder, then every file, the catalogue has
// recorded (a file recorded by several runs is one node). A query that fails
// goes to the debug log with its statement; the nodes added so far stay.
FillResult FillRestoreTree(RestoreTree& tree,
                           const QString& connectionString = CatalogueConnectionString());

// The tree as it stood when the tasks that started at or before asOfNs (UTC
// nanoseconds) had run: only the paths one of them recorded, folders before
// files at each level. A failed query answers FileQueryFailed.
FillResult FillRestoreTreeAsOf(RestoreTree& tree, qint64 asOfNs,
                               const QString& connectionString = CatalogueConnectionString());

} // namespace quorvel
