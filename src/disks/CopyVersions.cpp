/*
 * Reads the catalogue's backup rows as copy versions, each joined with its task, and groups or
 * orders them for callers. CopyVersionRows walks one query row by row and caches the task fields
 * by task ID. LoadCopyVersions groups versions by source path, newest first, and marks the newest
 * version on each disk. ReadRecordedCopiesByDisk reads the rows in two halves on two connections
 * and merges them into per-disk runs, noting each newest copy's next-older row. ReadTaskStarts
 * lists the distinct task starts, newest first.
 */
#include "disks/CopyVersions.h"

#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/CatalogueTime.h"
#include "engine/CatalogueRead.h"
#include "engine/TextForms.h"

#include <QSet>

#include <algorithm>
#include <future>
#include <iterator>
#include <vector>

namespace quorvel {

namespace {

// Versions compare newest first by task order. Within the same task order, the higher BackupLog ID
// comes first.
bool NewerFirst(const CopyVersion& a, const CopyVersion& b) {
    if (a.order != b.order)
        return a.order > b.order;
    return a.rowId > b.rowId;
}

} // namespace

// Take depends on the column positions. Columns 0 to 9 are always present; BackupTimeNs follows at
// 10 when taskDetail is set, and Digest comes last at 11 or 10. A non-empty where is appended as
// given after WHERE; an empty one selects every row.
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

// The digest column is requested only when the caller asks for it and HasCopyDigest also agrees.
// The query is closed before its statement changes. It is left at its first row, so AtEnd can be
// checked at once.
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

// Take reads the current row and then advances the query, so callers check AtEnd before each call.
CopyVersion CopyVersionRows::Take() {
    const CatalogueQuery& query = query_;
    // Field 8 is TaskLog.ID. A row with a null ID bypasses the cache and has its task fields
    // parsed every time.
    const bool known = !query.FieldIsNull(8);
    const auto task = known ? tasks_.constFind(query.FieldAsInt64(8)) : tasks_.cend();
    CopyVersion copy;
    if (task != tasks_.cend()) {
        // The cached copy was stored before any per-row field was set. It therefore carries only
        // the task fields, and the lines below fill in the rest.
        copy = task.value();
    } else {
        copy.destDir = query.FieldAsString(1);
        copy.volumeSerial = ParseSerialText(query.FieldAsString(2));
        copy.sourceFolder = query.FieldAsString(3);
        copy.taskTime = query.FieldAsString(6);
        // A null task number becomes 0, and an unknown task ID becomes 0 as well.
        copy.order.taskNumber = query.FieldIsNull(7) ? 0 : query.FieldAsInt64(7);
        copy.order.id = known ? query.FieldAsInt64(8) : 0;
        const std::optional<qint64> exact = detail_ && !query.FieldIsNull(10)
                                                ? std::optional(query.FieldAsInt64(10))
                                                : std::nullopt;
        // The exact nanoseconds from TaskDetail are passed when the row has them; otherwise only
        // the task time text is passed.
        copy.order.startNs = TaskStartNs(exact, copy.taskTime);
        if (known)
            tasks_.insert(copy.order.id, copy);
    }
    copy.sourcePath = query.FieldAsString(0);
    copy.size = ParseSize64Text(query.FieldAsString(4));
    copy.fileTime = query.FieldAsString(5);
    copy.rowId = query.FieldIsNull(9) ? 0 : query.FieldAsInt64(9);
    // The digest column moves one place right when BackupTimeNs was selected.
    const int digestField = detail_ ? 11 : 10;
    if (digest_ && !query.FieldIsNull(digestField))
        copy.digest = query.FieldAsBytes(digestField);
    query_.Next();
    return copy;
}

CopyVersionsByPath LoadCopyVersions(CatalogueQuery& query) {
    CopyVersionsByPath versions;
    // Digests are asked for on every row; the constructor drops the request when the catalogue has
    // none.
    for (CopyVersionRows rows(query, true); !rows.AtEnd();) {
        CopyVersion copy = rows.Take();
        versions[copy.sourcePath].append(std::move(copy));
    }
    // The query is closed here because CopyVersionRows leaves it open after the last row.
    query.Close();
    for (QList<CopyVersion>& list : versions) {
        std::sort(list.begin(), list.end(), NewerFirst);
        QSet<quint32> disks;
        // After the newest-first sort, the first version met for a disk is its newest there. For
        // example, disks A, B, A in that order are marked true, true, false.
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

// The list must be newest first, as LoadCopyVersions leaves it. The result is the first version
// started no later than limitNs. With no limit it is the newest version, and it is null when every
// version started after the limit.
const CopyVersion* VersionAsOf(const QList<CopyVersion>& versions, std::optional<qint64> limitNs) {
    for (const CopyVersion& copy : versions)
        if (!limitNs || copy.order.startNs <= *limitNs)
            return &copy;
    return nullptr;
}

// Counts, per disk serial, the versions that are not the newest on that disk.
QHash<quint32, qint64> OlderCopiesByDisk(const CopyVersionsByPath& versions) {
    QHash<quint32, qint64> older;
    for (const QList<CopyVersion>& list : versions)
        for (const CopyVersion& copy : list)
            if (!copy.newestOnDisk)
                ++older[copy.volumeSerial];
    return older;
}

namespace {

// The copies whose rows meet where (row numbers: the catalogue's own
// integers, written into the statement).
std::vector<CopyVersion> TakeCopyRows(CatalogueQuery& query, bool digests, const QString& where,
                                      std::size_t expected) {
    std::vector<CopyVersion> rows;
    // Memory is reserved once at the expected row count, so the vector is not grown and copied
    // while rows arrive.
    rows.reserve(expected);
    for (CopyVersionRows read(query, digests, where); !read.AtEnd();)
        rows.push_back(read.Take());
    query.Close();
    return rows;
}

// The same on a connection of their own.
std::optional<std::vector<CopyVersion>> ReadCopyRows(const QString& connectionString, bool digests,
                                                     const QString& where, std::size_t expected) {
    CatalogueQuery query(connectionString);
    const QueryRelease release(query);
    return ReadCatalogue(query, [&] { return TakeCopyRows(query, digests, where, expected); });
}

} // namespace

std::optional<QList<RecordedCopy>> ReadRecordedCopiesByDisk(CopyDigests digests,
                                                            const QString& connectionString) {
    // Digests are read only for CopyDigests::Read; otherwise every copy's digest stays empty.
    const bool withDigests = digests == CopyDigests::Read;
    CatalogueQuery query(connectionString);
    const QueryRelease release(query);
    std::optional<std::optional<QList<RecordedCopy>>> read =
        ReadCatalogue(query, [&]() -> std::optional<QList<RecordedCopy>> {
            // The rows are read in two halves by row number, on two connections
            // at once: reading them is most of the time before the first check.
            query.SetSql(QStringLiteral("SELECT MAX(ID) FROM BackupLog"));
            query.Open();
            // When the table is empty or MAX is null, last and half are both 0. The upper half
            // then reads nothing, and the lower half reads every row.
            const qint64 last = query.Eof() || query.FieldIsNull(0) ? 0 : query.FieldAsInt64(0);
            // For example, with MAX(ID) 7, half is 3. The lower half takes IDs 1 to 3 plus rows
            // with a null ID, and the upper half takes IDs 4 to 7 with 4 rows reserved.
            const qint64 half = last / 2;
            query.Close();
            const QString upperRows = QStringLiteral("BackupLog.ID > %1").arg(half);
            const QString lowerRows =
                QStringLiteral("(BackupLog.ID <= %1 OR BackupLog.ID IS NULL)").arg(half);
            // Every table is made once at its size: memory touched for the
            // first time costs more here than reading the rows into it.
            std::future<std::optional<std::vector<CopyVersion>>> upper =
                std::async(std::launch::async, ReadCopyRows, connectionString, withDigests,
                           upperRows, std::size_t(qMax<qint64>(0, last - half)));
            // This read runs on the current connection while the upper half reads on its own. If
            // it raises, the destructor of a std::async future still waits for the upper read to
            // finish.
            const std::vector<CopyVersion> lower =
                TakeCopyRows(query, withDigests, lowerRows, std::size_t(qMax<qint64>(0, half)));
            // If the upper half could not be read, the whole result is nothing, even when the
            // lower half was read.
            std::optional<std::vector<CopyVersion>> rest = upper.get();
            if (!rest)
                return std::nullopt;
            // The two halves stay where they were read, sorted through indices.
            const auto row = [&lower, &rest](std::size_t i) -> const CopyVersion& {
                return i < lower.size() ? lower[i] : (*rest)[i - lower.size()];
            };
            // The order vector covers both halves as one index range: indices below lower.size()
            // point into lower, and the rest point into rest.
            std::vector<std::size_t> order(lower.size() + rest->size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            // Rows sort by serial ascending, then by source path compared in UTF-16 code units,
            // then newest first. This puts each disk's copies of one path next to each other,
            // newest first.
            std::sort(order.begin(), order.end(), [&row](std::size_t a, std::size_t b) {
                const CopyVersion& x = row(a);
                const CopyVersion& y = row(b);
                if (x.volumeSerial != y.volumeSerial)
                    return x.volumeSerial < y.volumeSerial;
                const int paths = x.sourcePath.compare(y.sourcePath);
                return paths != 0 ? paths < 0 : NewerFirst(x, y);
            });
            QList<RecordedCopy> copies;
            copies.reserve(qsizetype(order.size()));
            for (std::size_t i = 0; i < order.size(); ++i) {
                const CopyVersion& version = row(order[i]);
                // A version is the newest when it opens its disk-and-path run.
                const bool newest = copies.isEmpty() ||
                                    copies.last().volumeSerial != version.volumeSerial ||
                                    copies.last().sourcePath != version.sourcePath;
                RecordedCopy copy;
                // The newest copy lies in the mirror, where its path says.
                if (!newest)
                    copy.placeBelowTarget =
                        StoredPathOf(version.sourcePath, false, version.taskTime);
                copy.writeTime = ParseCatalogueTime(version.fileTime); // invalid if damaged
                copy.sourcePath = version.sourcePath;
                copy.destDir = version.destDir;
                copy.volumeSerial = version.volumeSerial;
                copy.size = version.size;
                copy.backupId = version.rowId;
                copy.digest = version.digest;
                if (!newest) {
                    copy.versionTime = version.taskTime;
                } else if (i + 1 < order.size()) {
                    const CopyVersion& older = row(order[i + 1]);
                    if (older.volumeSerial == version.volumeSerial &&
                        older.sourcePath == copy.sourcePath) {
                        copy.olderBackupId = older.rowId;
                        copy.olderBackupTime = older.taskTime;
                    }
                }
                copies.append(std::move(copy));
            }
            return copies;
        });
    // An outer empty means ReadCatalogue failed, and an inner empty means the upper half failed.
    // Both come back as nothing.
    return read ? *read : std::nullopt;
}

std::optional<QList<TaskStart>> ReadTaskStarts(const QString& connectionString) {
    CatalogueQuery query(connectionString);
    const QueryRelease release(query);
    return ReadCatalogue(query, [&] {
        const bool detail = HasTaskDetail(query);
        // The query is closed after HasTaskDetail and before its statement changes.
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
            // Starts that cannot be dated are dropped. Later rows with an already seen start are
            // also dropped, so two tasks with one start appear once.
            if (start.startNs == TaskOrder::kUnknownStart || seen.contains(start.startNs))
                continue;
            seen.insert(start.startNs);
            starts.append(start);
        }
        query.Close();
        // The starts are sorted by nanosecond start, newest first, whatever order the rows came
        // in.
        std::sort(starts.begin(), starts.end(),
                  [](const TaskStart& a, const TaskStart& b) { return a.startNs > b.startNs; });
        return starts;
    });
}

} // namespace quorvel
