#include "disks/CopyVersions.h"

#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/CatalogueTime.h"
#include "engine/CatalogueRead.h"
#include "engine/TextForms.h"

#include <QSet>

#include <algorithm>

namespace quorvel {

namespace {

bool NewerFirst(const CopyVersion& a, const CopyVersion& b) {
    if (a.order != b.order)
        return a.order > b.order;
    return a.rowId > b.rowId;
}

} // namespace

QString CopyVersionsSql(bool taskDetail, bool digest, const QString& where) {
    return QStringLiteral(
               "SELECT TaskLog.SourDir+BackupLog.RelativePath+BackupLog.FileName AS FileName, "
               "TaskLog.DestDir, TaskLog.DiskVol, TaskLog.SourDir, BackupLog.FileSize, "
               "BackupLog.FileTime, TaskLog.BackupTime, TaskLog.TaskNumber, TaskLog.ID, "
               "BackupLog.ID") +
           (taskDetail ? QStringLiteral(", TaskDetail.BackupTimeNs") : QString()) +
           (digest ? QStringLiteral(", CopyDetail.Digest") : QString()) +
           QStringLiteral(
               " FROM BackupLog INNER JOIN TaskLog ON BackupLog.TaskNumber = TaskLog.TaskNumber") +
           (digest ? QStringLiteral(" LEFT JOIN CopyDetail ON CopyDetail.BackupID = BackupLog.ID")
                   : QString()) +
           NewestTaskJoin(taskDetail) +
           (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
}

QString CopyVersion::PlaceBelowTarget() const {
    return StoredPathOf(sourcePath, newestOnDisk, taskTime);
}

CopyVersionRows::CopyVersionRows(CatalogueQuery& query, bool digest, const QString& where)
    : query_(query), detail_(HasTaskDetail(query)), digest_(digest && HasCopyDigest(query)) {
    query_.Close();
    query_.SetSql(CopyVersionsSql(detail_, digest_, where));
    query_.Open();
    query_.First();
}

bool CopyVersionRows::AtEnd() const {
    return query_.Eof();
}

CopyVersion CopyVersionRows::Take() {
    const CatalogueQuery& query = query_;
    const bool known = !query.FieldIsNull(8);
    const auto task = known ? tasks_.constFind(query.FieldAsInt64(8)) : tasks_.cend();
    CopyVersion copy;
    if (task != tasks_.cend()) {
        copy = task.value();
    } else {
        copy.destDir = query.FieldAsString(1);
        copy.volumeSerial = ParseSerialText(query.FieldAsString(2));
        copy.sourceFolder = query.FieldAsString(3);
        copy.taskTime = query.FieldAsString(6);
        copy.order.taskNumber = query.FieldIsNull(7) ? 0 : query.FieldAsInt64(7);
        copy.order.id = known ? query.FieldAsInt64(8) : 0;
        const std::optional<qint64> exact = detail_ && !query.FieldIsNull(10)
                                                ? std::optional(query.FieldAsInt64(10))
                                                : std::nullopt;
        copy.order.startNs = TaskStartNs(exact, copy.taskTime);
        if (known)
            tasks_.insert(copy.order.id, copy);
    }
    copy.sourcePath = query.FieldAsString(0);
    copy.size = ParseSize64Text(query.FieldAsString(4));
    copy.fileTime = query.FieldAsString(5);
    copy.rowId = query.FieldIsNull(9) ? 0 : query.FieldAsInt64(9);
    const int digestField = detail_ ? 11 : 10;
    if (digest_ && !query.FieldIsNull(digestField))
        copy.digest = query.FieldAsBytes(digestField);
    query_.Next();
    return copy;
}

CopyVersionsByPath LoadCopyVersions(CatalogueQuery& query) {
    CopyVersionsByPath versions;
    for (CopyVersionRows rows(query, true); !rows.AtEnd();) {
        CopyVersion copy = rows.Take();
        versions[copy.sourcePath].append(std::move(copy));
    }
    query.Close();
    for (QList<CopyVersion>& list : versions) {
        std::sort(list.begin(), list.end(), NewerFirst);
        QSet<quint32> disks;
        for (CopyVersion& copy : list) {
            copy.newestOnDisk = !disks.contains(copy.volumeSerial);
            disks.insert(copy.volumeSerial);
        }
    }
    return versions;
}

std::optional<CopyVersionsByPath> ReadCopyVersions(const QString& connectionString) {
    CatalogueQuery query(connectionString);
    const QueryRelease release(query);
    return ReadCatalogue(query, [&] { return LoadCopyVersions(query); });
}

const CopyVersion* VersionAsOf(const QList<CopyVersion>& versions, std::optional<qint64> limitNs) {
    for (const CopyVersion& copy : versions)
        if (!limitNs || copy.order.startNs <= *limitNs)
            return &copy;
    return nullptr;
}

QHash<quint32, qint64> OlderCopiesByDisk(const CopyVersionsByPath& versions) {
    QHash<quint32, qint64> older;
    for (const QList<CopyVersion>& list : versions)
        for (const CopyVersion& copy : list)
            if (!copy.newestOnDisk)
                ++older[copy.volumeSerial];
    return older;
}

std::optional<QList<RecordedCopy>> ReadRecordedCopiesByDisk(const QString& connectionString) {
    const std::optional<CopyVersionsByPath> versions = ReadCopyVersions(connectionString);
    if (!versions)
        return std::nullopt;
    QStringList paths = versions->keys();
    std::sort(paths.begin(), paths.end());
    QList<RecordedCopy> copies;
    qsizetype total = 0;
    for (const QList<CopyVersion>& list : *versions)
        total += list.size();
    copies.reserve(total);
    for (const QString& path : paths) {
        const QList<CopyVersion>& list = *versions->constFind(path);
        for (qsizetype i = 0; i < list.size(); ++i) {
            const CopyVersion& version = list.at(i);
            RecordedCopy copy;
            copy.sourcePath = version.sourcePath;
            copy.destDir = version.destDir;
            copy.volumeSerial = version.volumeSerial;
            copy.size = version.size;
            copy.writeTime = ParseCatalogueTime(version.fileTime); // invalid if damaged
            copy.placeBelowTarget = version.PlaceBelowTarget();
            copy.backupId = version.rowId;
            copy.digest = version.digest;
            if (!version.newestOnDisk)
                copy.versionTime = version.taskTime;
            // The newest copy on a disk notes the next-older one there: it
            // takes the mirror's place when the newest one's row goes.
            for (qsizetype j = i + 1; version.newestOnDisk && j < list.size(); ++j) {
                if (list.at(j).volumeSerial == version.volumeSerial) {
                    copy.olderBackupId = list.at(j).rowId;
                    copy.olderBackupTime = list.at(j).taskTime;
                    break;
                }
            }
            copies.append(std::move(copy));
        }
    }
    // Disk by disk; within one disk the paths stay in order, newest first.
    std::stable_sort(copies.begin(), copies.end(),
                     [](const RecordedCopy& a, const RecordedCopy& b) {
                         return a.volumeSerial < b.volumeSerial;
                     });
    return copies;
}

std::optional<QList<TaskStart>> ReadTaskStarts(const QString& connectionString) {
    CatalogueQuery query(connectionString);
    const QueryRelease release(query);
    return ReadCatalogue(query, [&] {
        const bool detail = HasTaskDetail(query);
        query.Close();
        // Only tasks that recorded files: a restore to any other has nothing new.
        query.SetSql(QStringLiteral("SELECT TaskLog.BackupTime") +
                     (detail ? QStringLiteral(", TaskDetail.BackupTimeNs") : QString()) +
                     QStringLiteral(" FROM TaskLog") + NewestTaskJoin(detail) +
                     QStringLiteral(" WHERE TaskLog.TaskNumber IN (SELECT TaskNumber FROM "
                                    "BackupLog)"));
        query.Open();
        QList<TaskStart> starts;
        QSet<qint64> seen;
        for (query.First(); !query.Eof(); query.Next()) {
            TaskStart start;
            start.text = query.FieldAsString(0);
            const std::optional<qint64> exact = detail && !query.FieldIsNull(1)
                                                    ? std::optional(query.FieldAsInt64(1))
                                                    : std::nullopt;
            start.startNs = TaskStartNs(exact, start.text);
            if (start.startNs == TaskOrder::kUnknownStart || seen.contains(start.startNs))
                continue;
            seen.insert(start.startNs);
            starts.append(start);
        }
        query.Close();
        std::sort(starts.begin(), starts.end(),
                  [](const TaskStart& a, const TaskStart& b) { return a.startNs > b.startNs; });
        return starts;
    });
}

} // namespace quorvel
