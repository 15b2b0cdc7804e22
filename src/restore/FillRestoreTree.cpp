/*
 * Builds the restore tree either from the whole catalogue through two SQL statements or, for a
 * point in time, from the copy versions read into memory. Both add every folder before any file,
 * so files land below folder nodes that already exist.
 */
#include "restore/FillRestoreTree.h"

#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueQuery.h"
#include "disks/CopyVersions.h"
#include "engine/CatalogueRead.h"

#include <algorithm>

namespace quorvel {

FillResult FillRestoreTree(RestoreTree& tree, const QString& connectionString) {
    CatalogueQuery query(connectionString);
    const QueryRelease release(query);
    // Which query a failure belongs to.
    FillResult failure = FillResult::FolderQueryFailed;
    return ReadCatalogue(query,
                         [&] {
                             query.SetSql(QString::fromUtf8(kRestoreTreeFolderSql));
                             query.Open();
                             for (query.First(); !query.Eof(); query.Next())
                                 tree.AddPathToTree(SplitPath(query.FieldAsString(0)), false);
                             query.Close();
                             // Set before the file statement opens, so any failure from here on is
                             // reported as FileQueryFailed.
                             failure = FillResult::FileQueryFailed;
                             query.SetSql(QString::fromUtf8(kRestoreTreeFileSql));
                             query.Open();
                             // The rows come sorted by folder: each folder's node is looked up
                             // once, and a plain name is added below it, as the whole path would
                             // be.
                             QString folder;
                             RestoreNodeId folderNode = kNoRestoreNode;
                             bool plainFolder = false;
                             for (query.First(); !query.Eof(); query.Next()) {
                                 const QString path = query.FieldAsString(0);
                                 const QString name = query.FieldAsString(1);
                                 // The first row, and each row of a folder that has no node, take
                                 // this branch because folderNode is still kNoRestoreNode.
                                 if (path != folder || folderNode == kNoRestoreNode) {
                                     folder = path;
                                     // Only a path ending in "/" gets a node lookup; for any other
                                     // path the name is joined to it and added whole.
                                     plainFolder = path.endsWith(QLatin1Char('/'));
                                     folderNode = plainFolder ? tree.PathNode(SplitPath(path))
                                                              : kNoRestoreNode;
                                 }
                                 // A name that is empty or holds "/" goes the long way, through
                                 // the whole split path.
                                 if (plainFolder && !name.isEmpty() &&
                                     !name.contains(QLatin1Char('/')))
                                     tree.AddPathToTree({name}, true, folderNode);
                                 else
                                     tree.AddPathToTree(SplitPath(path + name), true);
                             }
                             query.Close();
                             return FillResult::Filled;
                         })
        .value_or(failure);
}

FillResult FillRestoreTreeAsOf(RestoreTree& tree, qint64 asOfNs, const QString& connectionString) {
    // A failed read answers FileQueryFailed although no folder has been added yet.
    const std::optional<CopyVersionsByPath> versions = ReadCopyVersions(connectionString);
    if (!versions)
        return FillResult::FileQueryFailed;
    QStringList paths;
    for (auto it = versions->cbegin(); it != versions->cend(); ++it)
        if (VersionAsOf(it.value(), asOfNs))
            paths.append(it.key());
    std::sort(paths.begin(), paths.end());
    // The folders first, as the whole catalogue's tree has them.
    for (const QString& path : paths)
        tree.AddPathToTree(SplitPath(path.left(path.lastIndexOf(QLatin1Char('/')) + 1)), false);
    for (const QString& path : paths)
        if (!path.endsWith(QLatin1Char('/')))
            tree.AddPathToTree(SplitPath(path), true);
    return FillResult::Filled;
}

} // namespace quorvel
