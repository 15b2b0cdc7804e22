#pragma once

#include "engine/BackupRecords.h"
#include "engine/PassRecords.h"
#include "platform/BackgroundSync.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace quorvel {

class CatalogueQuery;
class CopyRoots;
class ProgressView;
struct HeldSettlement;
class TargetTree;
struct TaskTally;

// A copied file waiting for its row: rows are written only once the copies
// they describe are known to be on the disk.
struct PendingRecord {
    FolderPair pair;
    QString sourcePath;
    qint64 size = 0;
    QString writeTime;                 // as the catalogue writes it
    std::optional<qint64> writeTimeNs; // exact, UTC nanoseconds
    QByteArray digest;                 // of the bytes written (ContentDigest)
    // A copy that replaces an older one waits under its temporary name until
    // the older one's rows are gone: where it is, and the name it takes.
    QStringList folderBelowTarget;
    QByteArray temporaryName;
    QByteArray name;
    struct timespec mtime {};
};

// The copies of a pass waiting for their rows, recorded in groups: after
// this many files or milliseconds the target is flushed and the group
// committed, while the walk goes on where it can.
class RecordGroups {
public:
    // The group's clock starts now. keepVersions: a replaced copy moves
    // into the versions folder of its task, its row stays.
    RecordGroups(CatalogueQuery& query, TargetTree& tree, CopyRoots& roots, const QString& vol,
                 bool keepVersions, const QDateTime& start, TaskTally& tally, ProgressView& view);
    // A group still being flushed is waited for; its rows are not written
    // unless that has begun (its copies are copied again by the next run).
    ~RecordGroups();
    RecordGroups(const RecordGroups&) = delete;
    RecordGroups& operator=(const RecordGroups&) = delete;

    void Add(const PendingRecord& record) { pending_.append(record); }
    // A full or old group goes to the disk, flushed while the walk goes on.
    void FlushWhenDue();
    // Records every copy made so far, once the disk holds them.
    void Flush();
    // The copies not yet recorded of a source whose walk an error cut short:
    // they go unrecorded, with the error.
    void Abandon(const QString& message);

    // The rows the pass wrote, for its disk's statistics.
    const PassRecords& Recorded() const { return recorded_; }

    static constexpr int kRecordGroupFiles = 2000;
    static constexpr int kRecordGroupMilliseconds = 3000;

private:
    void FlushMeanwhile();
    void FinishSyncingGroup();
    void RecordGroup(QList<PendingRecord>& group);
    // Writes the group's rows while sync flushes the disk, committed once it
    // has; with held, the held rows settled in the same transaction. False
    // when the flush failed: nothing is written, and without held the
    // group's files are reported unrecorded.
    bool CommitRows(const QList<PendingRecord>& group, BackgroundSync& sync,
                    const HeldSettlement* held = nullptr);
    // The group's rows (and the held rows' settlement) in one transaction;
    // throws, with the transaction undone, when it cannot be written. With
    // sync, the transaction commits only once that flush has succeeded
    // (false, undone, when it has not). Runs on the flushing thread for a
    // group flushed while the walk goes on.
    bool WriteRows(const QList<PendingRecord>& group, const HeldSettlement* held,
                   BackgroundSync* sync);
    // What a written group adds to the tally, and what one that could not
    // be written does (the error is thrown on).
    void CountWritten(const QList<PendingRecord>& group);
    [[noreturn]] void CountUnwritten(const QList<PendingRecord>& group, std::exception_ptr error);
    // The group's files go unrecorded; copies not yet placed are removed.
    void FailUnconfirmed(const QList<PendingRecord>& group, bool placed = false);

    CatalogueQuery& query_;
    TargetTree& tree_;
    CopyRoots& roots_;
    QString vol_;
    bool keepVersions_;
    QDateTime start_;
    TaskTally& tally_;
    ProgressView& view_;
    QList<PendingRecord> pending_;
    PassRecords recorded_;
    // The group whose copies are being flushed to the disk; once they are,
    // the same thread writes its rows (the walk does not use the catalogue
    // until it has waited for this group). The tally and the view hear of
    // it on the walk's thread.
    struct SyncingGroup {
        QList<PendingRecord> group;
        std::atomic<bool> abandoned{false}; // the rows are no longer wanted
        bool written = false;
        std::exception_ptr error;
        std::unique_ptr<BackgroundSync> sync; // last: its thread ends first
    };
    std::unique_ptr<SyncingGroup> syncing_;
    QElapsedTimer sinceFlush_;
};

} // namespace quorvel
