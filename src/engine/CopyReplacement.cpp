#include "engine/CopyReplacement.h"

#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/HeldCopies.h"
#include "engine/BackupRecords.h"
#include "engine/RecordGroups.h"
#include "engine/TargetTree.h"
#include "engine/TaskTally.h"
#include "engine/TextForms.h"
#include "platform/CopyFileAt.h"
#include "platform/FileMoves.h"
#include "platform/PathCodec.h"

#include <cerrno>
#include <utility>

namespace quorvel {

namespace {

// Runs fn in one transaction that is on the disk when it ends.
template <typename Fn> void DurableTransaction(CatalogueQuery& query, Fn fn) {
    ExecStatement(query, QStringLiteral("PRAGMA synchronous = FULL"));
    ExecStatement(query, QStringLiteral("BEGIN TRANSACTION"));
    try {
        fn();
        ExecStatement(query, QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            ExecStatement(query, QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        try {
            ExecStatement(query, QStringLiteral("PRAGMA synchronous = NORMAL"));
        } catch (...) {
        }
        throw;
    }
    ExecStatement(query, QStringLiteral("PRAGMA synchronous = NORMAL"));
}

QStringList FoldersOf(const QStringList& place) {
    return place.mid(0, place.size() - 1);
}

} // namespace

CopyReplacement::CopyReplacement(CatalogueQuery& query, TargetTree& tree, CopyRoots& roots,
                                 const QString& vol, bool keepVersions, TaskTally& tally,
                                 ProgressView& view)
    : query_(query), tree_(tree), roots_(roots), vol_(vol), keep_(keepVersions), tally_(tally),
      view_(view) {}

void CopyReplacement::FindRows(const QStringList& paths) {
    found_ = CopiesByPath(CopiesOnDisk(query_, vol_, &paths));
}

void CopyReplacement::SetRowsAside() {
    const QHash<QString, QList<DiskCopy>> byPath = std::exchange(found_, {});
    if (keep_) {
        // Every row of the path is held, the versions' too: else the latest
        // version would claim the mirror while the copies move.
        QList<qint64> ids;
        for (auto it = byPath.cbegin(); it != byPath.cend(); ++it) {
            held_.insert(it.key(), it->first());
            for (const DiskCopy& copy : it.value()) {
                ids.append(copy.id);
                if (copy.id != it->first().id)
                    heldVersions_[it.key()].append(copy.id);
            }
        }
        if (!ids.isEmpty())
            DurableTransaction(query_, [&] { HoldRows(query_, ids); });
        return;
    }
    // Once no row names them, the older versions go too: else the latest of
    // them would be taken for the copy in the mirror.
    // The rows go before their copies are replaced (a row never describes a
    // copy that is gone), found by the identity just read rather than by a
    // path no index can serve.
    QList<DiskCopy> versions;
    QList<qint64> ids;
    for (const QList<DiskCopy>& copies : byPath) {
        versions.append(copies.mid(1));
        for (const DiskCopy& copy : copies)
            ids.append(copy.id);
    }
    if (!ids.isEmpty())
        DurableTransaction(query_, [&] { ForgetRows(query_, ids); });
    RemoveForgottenVersions(versions);
}

void CopyReplacement::RemoveForgottenVersions(const QList<DiskCopy>& versions) {
    for (const DiskCopy& copy : versions)
        RemoveFileBelow(roots_.Of(copy.destDir), PlaceOf(copy, false));
}

bool CopyReplacement::Place(const PendingRecord& record) {
    const auto held = held_.constFind(record.sourcePath);
    QStringList mirror;
    QStringList aside;
    if (held != held_.cend()) {
        const Folder& root = roots_.Of(held->destDir);
        mirror = PlaceOf(*held, true);
        aside = PlaceOf(*held, false);
        Result<void> moved = SystemError(EINVAL);
        if (!mirror.isEmpty() && !aside.isEmpty()) {
            // The versions folders are made only for a copy that is there.
            const Folder& from = Reach(root, FoldersOf(mirror), false);
            const QByteArray name = EncodePath(mirror.last());
            if (!from.IsOpen())
                moved = SystemError(from.Error());
            else if (!from.Stat(name))
                moved = LastSystemError();
            else
                moved = MoveFileNoReplace(from, name, Reach(root, FoldersOf(aside), true),
                                          EncodePath(aside.last()));
        }
        if (moved) {
            movedAside_.insert(held->id);
        } else if (moved.error().code() == ENOENT) {
            // The older copy is gone already: so goes its row.
            dropped_.insert(held->id);
        } else {
            tree_.Temporaries().RemoveFile(record.temporaryName);
            ReportFailure(tally_, view_, record.sourcePath, QStringLiteral("失败"),
                          QStringLiteral("旧版本未能移入") + QString::fromUtf16(kVersionsFolder) +
                              QStringLiteral("：") + moved.error().text());
            return false;
        }
    }
    const Result<void> placed = MoveCopyIntoPlace(
        tree_.Temporaries(), record.temporaryName,
        Reach(tree_.Root(), record.folderBelowTarget, false), record.name, record.mtime);
    if (placed) {
        placed_.insert(record.sourcePath);
        return true;
    }
    if (held != held_.cend() && movedAside_.contains(held->id)) {
        // The older copy goes back where its row says it is.
        const Folder& root = roots_.Of(held->destDir);
        movedAside_.remove(held->id);
        if (!MoveFileNoReplace(root.Descend(FoldersOf(aside), false), EncodePath(aside.last()),
                               root.Descend(FoldersOf(mirror), false), EncodePath(mirror.last())))
            dropped_.insert(held->id);
    }
    ReportFailure(tally_, view_, record.sourcePath, QStringLiteral("失败"),
                  SystemErrorText(placed.error().code()));
    return false;
}

const Folder& CopyReplacement::Reach(const Folder& root, const QStringList& components, bool make) {
    if (&root == &tree_.Root())
        return (make ? versionFolders_ : mirrorFolders_).Reach(root, components, make);
    Folder& answer = make ? versionsElsewhere_ : mirrorElsewhere_;
    answer = root.Descend(components, make);
    return answer;
}

HeldSettlement CopyReplacement::Settlement() const {
    HeldSettlement settlement;
    for (auto it = held_.cbegin(); it != held_.cend(); ++it) {
        const QList<qint64> versions = heldVersions_.value(it.key());
        const bool placed = placed_.contains(it.key());
        if (!dropped_.contains(it->id)) {
            settlement.putBack.append(it->id);
            settlement.putBack.append(versions);
            if (placed) {
                settlement.older.append(it->id);
                settlement.older.append(versions);
            }
            continue;
        }
        settlement.dropped.append(it->id);
        // Without a new copy in the mirror the latest version would claim
        // it: the versions' rows go too, their files stay.
        (placed ? settlement.putBack : settlement.dropped).append(versions);
        if (placed)
            settlement.older.append(versions);
    }
    return settlement;
}

void CopyReplacement::SettleWithoutNewRows() {
    HeldSettlement settlement;
    for (auto it = held_.cbegin(); it != held_.cend(); ++it) {
        // A copy moved aside goes back into the mirror, over the new copy
        // that gets no row; one that cannot takes its path's rows along.
        const bool back =
            !dropped_.contains(it->id) &&
            (!movedAside_.contains(it->id) ||
             MoveFileBelow(roots_.Of(it->destDir), PlaceOf(*it, false), PlaceOf(*it, true)));
        QList<qint64>& into = back ? settlement.putBack : settlement.dropped;
        into.append(it->id);
        into.append(heldVersions_.value(it.key()));
    }
    if (settlement.putBack.isEmpty() && settlement.dropped.isEmpty())
        return;
    DurableTransaction(query_, [&] {
        PutBackRows(query_, settlement.putBack);
        DropHeldRows(query_, settlement.dropped);
    });
    held_.clear();
}

} // namespace quorvel
