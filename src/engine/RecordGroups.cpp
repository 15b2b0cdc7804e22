#include "engine/RecordGroups.h"

#include "catalogue/CatalogueQuery.h"
#include "catalogue/HeldCopies.h"
#include "catalogue/OlderCopies.h"
#include "engine/CopyReplacement.h"
#include "engine/TargetTree.h"
#include "engine/TaskTally.h"
#include "engine/TextForms.h"
#include "engine/WorkLog.h"
#include "platform/Folder.h"

namespace quorvel {

namespace {

// Why copies that are on the disk have no record.
const QString kNotConfirmed = QStringLiteral("备份磁盘未能确认写入，将在下次备份时重新复制");

// Undoes the open transaction; a failure to do so adds nothing to the error
// that led here.
void RollBack(CatalogueQuery& query) {
    try {
        ExecStatement(query, QStringLiteral("ROLLBACK"));
    } catch (...) {
    }
}

} // namespace

RecordGroups::RecordGroups(CatalogueQuery& query, TargetTree& tree, CopyRoots& roots,
                           const QString& vol, bool keepVersions, const QDateTime& start,
                           TaskTally& tally, ProgressView& view)
    : query_(query), tree_(tree), roots_(roots), vol_(vol), keepVersions_(keepVersions),
      start_(start), tally_(tally), view_(view) {
    sinceFlush_.start();
}

RecordGroups::~RecordGroups() {
    if (syncing_)
        syncing_->abandoned = true;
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
    // The error may have come between a group's older rows set aside and
    // its own.
    recorded_.Unknown();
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
    // The disk is flushed while the walk copies on; the rows follow on the
    // same thread once the flush that began after their copies has ended.
    syncing_ = std::make_unique<SyncingGroup>();
    syncing_->group.swap(pending_);
    SyncingGroup* syncing = syncing_.get();
    syncing_->sync = std::make_unique<BackgroundSync>(tree_.Root(), [this, syncing](bool synced) {
        if (!synced || syncing->abandoned)
            return;
        try {
            syncing->written = WriteRows(syncing->group, nullptr, nullptr);
        } catch (...) {
            syncing->error = std::current_exception();
        }
    });
}

void RecordGroups::FinishSyncingGroup() {
    if (!syncing_)
        return;
    const std::unique_ptr<SyncingGroup> syncing = std::move(syncing_);
    const bool synced = syncing->sync->Wait();
    if (syncing->group.isEmpty())
        return;
    ++tally_.recordWrites;
    if (!synced)
        FailUnconfirmed(syncing->group);
    else if (syncing->error)
        CountUnwritten(syncing->group, syncing->error);
    else if (syncing->written)
        CountWritten(syncing->group);
}

void RecordGroups::FailUnconfirmed(const QList<PendingRecord>& group, bool placed) {
    recorded_.Unknown();
    for (const PendingRecord& record : group) {
        tally_.Failed(record.sourcePath, kNotConfirmed);
        if (!placed && !record.temporaryName.isEmpty())
            tree_.Temporaries().RemoveFile(record.temporaryName);
    }
    WriteWorkLog(view_, QStringLiteral("备份磁盘未能确认写入，这 %1 个文件将在下次备份时重新复制")
                            .arg(group.size()));
}

void RecordGroups::RecordGroup(QList<PendingRecord>& group) {
    if (!group.isEmpty())
        ++tally_.recordWrites;
    // A row is written only once the copy it describes is on the disk. The
    // disk is flushed on a thread of its own while the catalogue's part is
    // made ready; nothing is committed before the flush has ended well.
    QStringList replaced;
    for (const PendingRecord& record : group)
        if (!record.temporaryName.isEmpty())
            replaced.append(record.sourcePath);
    if (replaced.isEmpty()) {
        BackgroundSync sync(tree_.Root());
        CommitRows(group, sync);
        return;
    }
    // Copies that replace older ones: first the older ones' rows are set
    // aside, then the copies take their names, and only once that is on the
    // disk do the new rows come, with the held ones back. Whenever the run
    // stops, no row in BackupLog describes a copy that is not there as
    // described.
    query_.Close();
    CopyReplacement replacement(query_, tree_, roots_, vol_, keepVersions_, tally_, view_);
    {
        BackgroundSync sync(tree_.Root());
        replacement.FindRows(replaced);
        if (!sync.Wait()) {
            FailUnconfirmed(group);
            return;
        }
    }
    replacement.SetRowsAside();
    for (qsizetype i = 0; i < group.size();) {
        const PendingRecord& record = group.at(i);
        if (record.temporaryName.isEmpty() || replacement.Place(record)) {
            ++i;
        } else {
            // Its older copy may have lost its place, and its rows with it.
            recorded_.Unknown();
            group.removeAt(i);
        }
    }
    BackgroundSync sync(tree_.Root());
    const HeldSettlement settlement = replacement.Settlement();
    if (!CommitRows(group, sync, &settlement)) {
        FailUnconfirmed(group, true);
        replacement.SettleWithoutNewRows();
    }
}

bool RecordGroups::CommitRows(const QList<PendingRecord>& group, BackgroundSync& sync,
                              const HeldSettlement* held) {
    if (group.isEmpty() && (!held || (held->putBack.isEmpty() && held->dropped.isEmpty())))
        return sync.Wait();
    ++tally_.recordWrites;
    bool synced = false;
    try {
        synced = WriteRows(group, held, &sync);
    } catch (...) {
        CountUnwritten(group, std::current_exception());
    }
    if (!synced) {
        if (!held)
            FailUnconfirmed(group);
        return false;
    }
    CountWritten(group);
    return true;
}

bool RecordGroups::WriteRows(const QList<PendingRecord>& group, const HeldSettlement* held,
                             BackgroundSync* sync) {
    TaskNumberCache& cache = ProcessTaskNumberCache();
    query_.Close();
    ExecStatement(query_, QStringLiteral("BEGIN TRANSACTION"));
    try {
        if (held) {
            PutBackRows(query_, held->putBack);
            DropHeldRows(query_, held->dropped);
            MarkOlderCopies(query_, held->older);
        }
        for (const PendingRecord& record : group)
            RecordBackupFile(query_, cache, record.pair, record.sourcePath, record.size,
                             record.writeTime, start_, vol_, record.writeTimeNs, record.digest);
        // The rows are ready; they count once the flush has ended well.
        if (sync && !sync->Wait()) {
            cache = TaskNumberCache{};
            RollBack(query_);
            return false;
        }
        ExecStatement(query_, QStringLiteral("COMMIT"));
    } catch (...) {
        // Nothing of the group is recorded, the task row it may have made
        // included.
        cache = TaskNumberCache{};
        RollBack(query_);
        throw;
    }
    return true;
}

void RecordGroups::CountWritten(const QList<PendingRecord>& group) {
    for (const PendingRecord& record : group) {
        tally_.Recorded(record.sourcePath, record.size);
        recorded_.Recorded(record.sourcePath, record.size);
    }
}

void RecordGroups::CountUnwritten(const QList<PendingRecord>& group, std::exception_ptr error) {
    // Those files are copied again by the next run.
    recorded_.Unknown();
    for (const PendingRecord& record : group)
        tally_.Failed(record.sourcePath, QStringLiteral("备份记录未能写入数据库"));
    std::rethrow_exception(error);
}

} // namespace quorvel
