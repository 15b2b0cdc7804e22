#include "engine/RecordGroups.h"

#include "catalogue/CatalogueQuery.h"
#include "engine/TargetTree.h"
#include "engine/TaskTally.h"
#include "engine/TextForms.h"
#include "engine/WorkLog.h"
#include "platform/CopyFileAt.h"
#include "platform/Folder.h"

#include <cerrno>

namespace quorvel {

namespace {

// Why copies that are on the disk have no record.
const QString kNotConfirmed = QStringLiteral("备份磁盘未能确认写入，将在下次备份时重新复制");

// Runs a statement that returns no rows.
void Exec(CatalogueQuery& query, const QString& sql) {
    query.SetSql(sql);
    query.ExecSql();
}

// Undoes the open transaction; a failure to do so adds nothing to the error
// that led here.
void RollBack(CatalogueQuery& query) {
    try {
        Exec(query, QStringLiteral("ROLLBACK"));
    } catch (...) {
    }
}

} // namespace

RecordGroups::RecordGroups(CatalogueQuery& query, TargetTree& tree, const QString& vol,
                           const QDateTime& start, TaskTally& tally, ProgressView& view)
    : query_(query), tree_(tree), vol_(vol), start_(start), tally_(tally), view_(view) {
    sinceFlush_.start();
}

void RecordGroups::FlushWhenDue() {
    if (pending_.size() >= kRecordGroupFiles || sinceFlush_.elapsed() >= kRecordGroupMilliseconds)
        FlushMeanwhile();
}

void RecordGroups::Flush() {
    FinishSyncingGroup();
    if (pending_.isEmpty())
        return;
    QList<PendingRecord> group;
    group.swap(pending_);
    sinceFlush_.restart();
    RecordGroup(group);
}

void RecordGroups::Abandon(const QString& message) {
    for (const PendingRecord& record : std::as_const(pending_))
        tally_.Failed(record.sourcePath, message);
    pending_.clear();
}

void RecordGroups::FlushMeanwhile() {
    FinishSyncingGroup();
    if (pending_.isEmpty())
        return;
    sinceFlush_.restart();
    for (const PendingRecord& record : std::as_const(pending_)) {
        if (!record.temporaryName.isEmpty()) {
            // Replacements take their steps in order, now.
            QList<PendingRecord> group;
            group.swap(pending_);
            RecordGroup(group);
            return;
        }
    }
    // The disk is flushed while the walk copies on; the rows follow once the
    // flush that began after their copies has ended.
    syncing_ = std::make_unique<SyncingGroup>(tree_.Root());
    syncing_->group.swap(pending_);
}

void RecordGroups::FinishSyncingGroup() {
    if (!syncing_)
        return;
    const std::unique_ptr<SyncingGroup> syncing = std::move(syncing_);
    CommitRows(syncing->group, syncing->sync.Wait());
}

void RecordGroups::FailUnconfirmed(const QList<PendingRecord>& group, bool placed) {
    for (const PendingRecord& record : group) {
        tally_.Failed(record.sourcePath, kNotConfirmed);
        if (!placed && !record.temporaryName.isEmpty())
            tree_.Temporaries().RemoveFile(record.temporaryName);
    }
    WriteWorkLog(view_, QStringLiteral("备份磁盘未能确认写入，这 %1 个文件将在下次备份时重新复制")
                            .arg(group.size()));
}

void RecordGroups::RecordGroup(QList<PendingRecord>& group) {
    // A row is written only once the copy it describes is on the disk.
    if (!tree_.Sync()) {
        FailUnconfirmed(group);
        return;
    }
    // Copies that replace older ones: first the older ones' rows go, then
    // the copies take their names, and only once that is on the disk do the
    // new rows come. Whenever the run stops, no row describes a copy that is
    // not there as described.
    QStringList replaced;
    for (const PendingRecord& record : group)
        if (!record.temporaryName.isEmpty())
            replaced.append(record.sourcePath);
    if (!replaced.isEmpty()) {
        query_.Close();
        Exec(query_, QStringLiteral("PRAGMA synchronous = FULL"));
        Exec(query_, QStringLiteral("BEGIN TRANSACTION"));
        try {
            ForgetReplacedCopies(query_, vol_, replaced);
            Exec(query_, QStringLiteral("COMMIT"));
        } catch (...) {
            RollBack(query_);
            throw;
        }
        Exec(query_, QStringLiteral("PRAGMA synchronous = NORMAL"));
        for (qsizetype i = 0; i < group.size();) {
            const PendingRecord& record = group.at(i);
            if (record.temporaryName.isEmpty()) {
                ++i;
                continue;
            }
            const Result<void> placed = MoveCopyIntoPlace(
                tree_.Temporaries(), record.temporaryName,
                tree_.Root().Descend(record.folderBelowTarget, false), record.name, record.mtime);
            if (placed) {
                ++i;
                continue;
            }
            ReportFailure(tally_, view_, record.sourcePath, QStringLiteral("失败"),
                          SystemErrorText(placed.error().code()));
            group.removeAt(i);
        }
        if (!tree_.Sync()) {
            FailUnconfirmed(group, true);
            return;
        }
    }
    CommitRows(group, true);
}

void RecordGroups::CommitRows(const QList<PendingRecord>& group, bool synced) {
    if (group.isEmpty())
        return;
    if (!synced) {
        FailUnconfirmed(group);
        return;
    }
    TaskNumberCache& cache = ProcessTaskNumberCache();
    query_.Close();
    Exec(query_, QStringLiteral("BEGIN TRANSACTION"));
    try {
        for (const PendingRecord& record : group)
            RecordBackupFile(query_, cache, record.pair, record.sourcePath, record.size,
                             record.writeTime, start_, vol_, record.writeTimeNs, record.digest);
        Exec(query_, QStringLiteral("COMMIT"));
        for (const PendingRecord& record : group)
            tally_.Recorded(record.sourcePath);
    } catch (...) {
        // Nothing of the group is recorded, the task row it may have made
        // included; those files are copied again by the next run.
        for (const PendingRecord& record : group)
            tally_.Failed(record.sourcePath, QStringLiteral("备份记录未能写入数据库"));
        cache = TaskNumberCache{};
        RollBack(query_);
        throw;
    }
}

} // namespace quorvel
