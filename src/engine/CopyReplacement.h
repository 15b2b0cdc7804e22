#pragma once

#include "engine/DiskCopies.h"
#include "platform/FolderCache.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace quorvel {

class CatalogueQuery;
class ProgressView;
class TargetTree;
struct PendingRecord;
struct TaskTally;

// What becomes of the rows held while a group's copies moved: put back
// under their own IDs, or dropped (their files left where they are).
struct HeldSettlement {
    QList<qint64> putBack;
    QList<qint64> dropped;
    QList<qint64> older; // of putBack, those whose path gets a new row
};

// Copies that replace older ones of the same paths on one disk. Keeping
// versions, the rows of the path are held out of BackupLog while the older
// copy moves from the mirror into the versions folder of its task and the
// new copy takes the mirror name; both kinds of row are written together
// afterwards. Not keeping them, every row of the path goes first, then the
// files of its older versions.
class CopyReplacement {
public:
    CopyReplacement(CatalogueQuery& query, TargetTree& tree, CopyRoots& roots, const QString& vol,
                    bool keepVersions, TaskTally& tally, ProgressView& view);

    // Looks up the rows of the older copies of paths; nothing changes yet.
    // Raises on a failed statement.
    void FindRows(const QStringList& paths);
    // The rows found held, or forgotten, in one transaction on the disk
    // before anything moves. Raises on a failed statement.
    void SetRowsAside();
    // Moves the older copy aside and the new copy into its place; false (the
    // failure reported, the new copy gone) when the new copy is not in place.
    bool Place(const PendingRecord& record);
    // What the commit of the new rows does with the held ones.
    HeldSettlement Settlement() const;
    // The held rows settled without new rows (the copies could not be
    // confirmed on the disk): a copy moved aside goes back into the mirror
    // with its row; one that cannot is dropped, its file left.
    void SettleWithoutNewRows();

private:
    void RemoveForgottenVersions(const QList<DiskCopy>& versions);
    // The folder reached from root by components, made on the way when make
    // is set (the versions folders; the mirror's are only opened). Folders
    // below the target folder's own root are kept open across the group's
    // copies. A mirror folder and a versions folder reached one after the
    // other are both still open.
    const Folder& Reach(const Folder& root, const QStringList& components, bool make);

    CatalogueQuery& query_;
    TargetTree& tree_;
    CopyRoots& roots_;
    QString vol_;
    bool keep_;
    TaskTally& tally_;
    ProgressView& view_;
    QHash<QString, QList<DiskCopy>> found_;      // by path, the latest first
    QHash<QString, DiskCopy> held_;              // the latest row, by path
    QHash<QString, QList<qint64>> heldVersions_; // the other rows, by path
    QSet<QString> placed_;                       // paths whose new copy is in place
    QSet<qint64> movedAside_;
    QSet<qint64> dropped_;
    FolderCache mirrorFolders_;
    FolderCache versionFolders_;
    // Folders below another root, until the next Reach of their kind.
    Folder mirrorElsewhere_;
    Folder versionsElsewhere_;
};

} // namespace quorvel
