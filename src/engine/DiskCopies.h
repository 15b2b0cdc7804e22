#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <map>

namespace quorvel {

class CatalogueQuery;
class Folder;
class TargetTree;
class VolumeTable;

// A BackupLog row of a disk with what tells where its copy lies.
struct DiskCopy {
    qint64 id = 0;
    qint64 taskNumber = 0;
    qint64 order = 0;   // its task's start, UTC nanoseconds
    QString path;       // source folder, relative path and name
    QString backupTime; // its task's start, 'yyyy-mm-dd hh:nn:ss'
    QString destDir;    // its task's target folder
    qint64 size = -1;
};

// Whether a is a later copy than b: the later task start, then the higher
// task number, then the higher ID.
bool IsLaterCopy(const DiskCopy& a, const DiskCopy& b);

// Every row on the disk vol, only those of paths when onlyPaths is set.
// Raises on a failed statement.
QList<DiskCopy> CopiesOnDisk(CatalogueQuery& query, const QString& vol,
                             const QStringList* onlyPaths = nullptr);

// The SQL condition that picks the rows (BackupLog joined with TaskLog) of
// these source paths: by file name first, which the catalogue has an index
// for, then by the whole path.
QString RowsOfPathsCondition(const QStringList& paths);

// The copies grouped by path, each group latest first: the first lies in
// the mirror, the others in the versions folders of their tasks.
QHash<QString, QList<DiskCopy>> CopiesByPath(QList<DiskCopy> copies);

// A copy's place below its target folder, as components.
QStringList PlaceOf(const DiskCopy& copy, bool newest);

// The target folders that rows of a disk name, opened where the disk is
// mounted now: the pass's own folder as it is, any other one relocated to
// the mount point of the pass's target.
class CopyRoots {
public:
    CopyRoots(const QString& targetFolder, TargetTree& tree, const VolumeTable& volumes);
    ~CopyRoots();
    const Folder& Of(const QString& destDir);

private:
    QString targetFolder_;
    TargetTree& tree_;
    const VolumeTable& volumes_;
    std::map<QString, Folder> others_;
};

} // namespace quorvel
