/*
 * Reads a disk's BackupLog rows, joined with their TaskLog rows, into DiskCopy values, groups them
 * by source path with the latest first, and turns each into its place below a target folder.
 * CopiesOnDisk runs one select, or one per batch of paths, through ReadCopies, which keeps one
 * copy per row ID. CopiesByPath sorts with IsLaterCopy, so the first copy of each path is the one
 * in the mirror. CopyRoots opens the target folders that those rows name and keeps each one open.
 */
#include "engine/DiskCopies.h"

#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/SqlQuoting.h"
#include "engine/BackupRecords.h"
#include "engine/TargetTree.h"
#include "engine/TextForms.h"
#include "platform/Folder.h"
#include "platform/VolumeTable.h"
#include "platform/Volumes.h"

#include <algorithm>

namespace quorvel {

using namespace Qt::StringLiterals;

namespace {

// Adds each row of sql to byId. The order is TaskDetail's nanosecond start when detail is set and
// that field is not null; otherwise it comes from the local-time text of BackupTime.
void ReadCopies(CatalogueQuery& query, const QString& sql, bool detail,
                QHash<qint64, DiskCopy>& byId) {
    query.SetSql(sql);
    query.Open();
    for (; !query.Eof(); query.Next()) {
        DiskCopy copy;
        copy.id = query.FieldAsInt64(0);
        copy.taskNumber = query.FieldAsInt64(1);
        copy.path = query.FieldAsString(2);
        copy.size = ParseSize64Text(query.FieldAsView(3));
        copy.backupTime = query.FieldAsString(4);
        copy.destDir = query.FieldAsString(5);
        copy.order = detail && !query.FieldIsNull(6) ? query.FieldAsInt64(6)
                                                     : TaskOrderOfLocalText(query.FieldAsView(4));
        // A task number in several TaskLog rows: the latest of them counts.
        const auto found = byId.constFind(copy.id);
        // A row ID seen again replaces the stored copy only when its order is strictly greater, so
        // on equal orders the first row read stays.
        if (found == byId.constEnd() || copy.order > found->order)
            byId.insert(copy.id, copy);
    }
    query.Close();
}

} // namespace

// This is a strict ordering for std::sort. For example, with equal orders and task numbers 5 and
// 7, the copy of task 7 is the later one.
bool IsLaterCopy(const DiskCopy& a, const DiskCopy& b) {
    if (a.order != b.order)
        return a.order > b.order;
    if (a.taskNumber != b.taskNumber)
        return a.taskNumber > b.taskNumber;
    return a.id > b.id;
}

QList<DiskCopy> CopiesOnDisk(CatalogueQuery& query, const QString& vol,
                             const QStringList* onlyPaths) {
    const bool detail = HasTaskDetail(query);
    const QString base =
        QStringLiteral("SELECT BackupLog.ID, BackupLog.TaskNumber, "
                       "TaskLog.SourDir+BackupLog.RelativePath+BackupLog.FileName, "
                       "BackupLog.FileSize, TaskLog.BackupTime, TaskLog.DestDir") +
        (detail ? u", TaskDetail.BackupTimeNs"_s : QString()) +
        u" FROM BackupLog INNER JOIN TaskLog ON BackupLog.TaskNumber = TaskLog.TaskNumber"_s +
        (detail ? u" LEFT JOIN TaskDetail ON TaskDetail.TaskID = TaskLog.ID"_s : QString()) +
        u" WHERE TaskLog.DiskVol='"_s + QuoteSqlText(vol) + u"'"_s;
    QHash<qint64, DiskCopy> byId;
    if (!onlyPaths) {
        ReadCopies(query, base, detail, byId);
    } else {
        // Batches keep each IN list bounded: 450 paths run three statements of 200, 200 and 50
        // paths. Rows from every batch merge into byId by their ID.
        constexpr qsizetype kPathsPerStatement = 200;
        for (qsizetype first = 0; first < onlyPaths->size(); first += kPathsPerStatement) {
            ReadCopies(query,
                       base + u" AND "_s +
                           RowsOfPathsCondition(onlyPaths->mid(first, kPathsPerStatement)),
                       detail, byId);
        }
    }
    return byId.values();
}

QString RowsOfPathsCondition(const QStringList& paths) {
    QStringList names;
    QStringList quoted;
    for (const QString& path : paths) {
        // A row's FileName is what follows the last separator of its path.
        names.append(u"'"_s + QuoteSqlText(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)) +
                     u"'"_s);
        quoted.append(u"'"_s + QuoteSqlText(path) + u"'"_s);
    }
    // Duplicates are dropped only from the names; the list of whole paths keeps them.
    names.removeDuplicates();
    return u"BackupLog.FileName IN ("_s + names.join(QLatin1Char(',')) +
           u") AND TaskLog.SourDir+BackupLog.RelativePath+BackupLog.FileName IN ("_s +
           quoted.join(QLatin1Char(',')) + u")"_s;
}

QHash<QString, QList<DiskCopy>> CopiesByPath(QList<DiskCopy> copies) {
    std::sort(copies.begin(), copies.end(), IsLaterCopy);
    QHash<QString, QList<DiskCopy>> byPath;
    for (DiskCopy& copy : copies)
        byPath[copy.path].append(std::move(copy));
    return byPath;
}

QStringList PlaceOf(const DiskCopy& copy, bool newest) {
    QStringList components = SplitPath(StoredPathOf(copy.path, newest, copy.backupTime));
    // Empty components are removed, so the list holds only folder names and the file name.
    components.removeAll(QString());
    return components;
}

CopyRoots::CopyRoots(const QString& targetFolder, TargetTree& tree, const VolumeTable& volumes)
    : targetFolder_(targetFolder), tree_(tree), volumes_(volumes) {}

CopyRoots::~CopyRoots() = default;

// The pass's own target folder is the tree's root. Any other folder is opened once, relocated to
// where the target folder's volume is mounted now, and cached in others_. When no mount is found,
// a default Folder is cached and returned.
const Folder& CopyRoots::Of(const QString& destDir) {
    if (destDir == targetFolder_)
        return tree_.Root();
    auto found = others_.find(destDir);
    if (found == others_.end()) {
        const std::optional<MountEntry> mount = volumes_.MountOf(targetFolder_);
        Folder folder;
        if (mount)
            folder = Folder::Open(RelocatePathToMount(destDir, mount->mountPoint));
        found = others_.emplace(destDir, std::move(folder)).first;
    }
    return found->second;
}

} // namespace quorvel
