#include "engine/BackupRun.h"

#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueCheck.h"
#include "catalogue/CatalogueCompaction.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "config/BackupProperties.h"
#include "config/SourceList.h"
#include "engine/BackupRecords.h"
#include "engine/DiskCopies.h"
#include "engine/FolderListings.h"
#include "engine/NewestByPath.h"
#include "engine/Notifier.h"
#include "engine/ProgressView.h"
#include "engine/Prompts.h"
#include "engine/RecordGroups.h"
#include "engine/RecordedTimesLoad.h"
#include "engine/SourceWalk.h"
#include "engine/TargetSpace.h"
#include "engine/TargetTree.h"
#include "engine/TaskTally.h"
#include "engine/TextForms.h"
#include "engine/VersionPruning.h"
#include "engine/WindowStacking.h"
#include "engine/WorkLog.h"
#include "platform/Clock.h"
#include "platform/EntryStatter.h"
#include "platform/ErrorText.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "platform/LogFiles.h"
#include "platform/PathCodec.h"
#include "platform/Volumes.h"

#include <atomic>
#include <chrono>

namespace quorvel {

bool TargetStillThere(const BackupEnvironment& environment) {
    const quint32 serial =
        VolumeSerialOfPath(environment.properties.asDestinationDirectory, environment.volumes);
    return serial != 0 && serial == quint32(environment.properties.DestinationSerialNumber);
}

BackupRun::BackupRun(BackupEnvironment& environment, const CopyControl& control,
                     CatalogueQuery& query, const QDateTime& start, TaskTally& tally)
    : env_(environment), control_(control), query_(query), start_(start), tally_(tally) {}

void BackupRun::LogStamped(const QString& message) {
    WriteWorkLog(env_.view, TimeStampedLine(env_.clock, message));
}

void BackupRun::FailPass(const QString& logLine, const QString& popup) {
    WriteWorkLog(env_.view, logLine);
    env_.notifier.ShowNotification(QStringLiteral("错误提示:"), QString(), popup);
}

bool BackupRun::FindTarget(PassOutcome& outcome) {
    BackupProperties& settings = env_.properties;
    // Without a target folder there is nothing to do.
    if (settings.asDestinationDirectory.isEmpty()) {
        outcome.ending = TaskEnding::TargetNotSet;
        FailPass(QStringLiteral("目标文件夹未设置"), TaskEndingText(outcome.ending));
        env_.view.SetStatusText(QStringLiteral("本次备份失败！"));
        return false;
    }
    // The target disk, found by its serial wherever it is mounted now.
    const quint32 stored = quint32(settings.DestinationSerialNumber);
    const quint32 serial = VolumeSerialOfPath(settings.asDestinationDirectory, env_.volumes);
    if (serial == 0 || serial != stored) {
        WriteWorkLog(env_.view, QStringLiteral("目标磁盘已移动"));
        WriteWorkLog(env_.view, QStringLiteral("开始搜索目标磁盘：") + SerialDisplayText(stored));
        const QString mount = FindDriveBySerial(stored, env_.volumes);
        if (mount.isEmpty()) {
            outcome.ending = TaskEnding::TargetNotFound;
            FailPass(QStringLiteral("未搜索到目标磁盘，无法备份"), TaskEndingText(outcome.ending));
            env_.view.SetStatusText(QStringLiteral("本次备份失败！"));
            return false;
        }
        settings.asDestinationDirectory =
            RelocatePathToMount(settings.asDestinationDirectory, mount);
        WriteWorkLog(env_.view, QStringLiteral("搜索到目标磁盘，本次备份目标修改为:") +
                                    LogText(settings.asDestinationDirectory));
    }
    return true;
}

bool BackupRun::TargetCopyIsOurs(PassOutcome& outcome) {
    // Another catalogue's copy may be the only record of what is on the disk
    // (a reinstall with an empty program folder): it is never replaced
    // without the user's yes, and nothing is written before that.
    const QString folder = env_.properties.asDestinationDirectory;
    if (CatalogueCopyOwner(folder, env_.properties.asDBKey) != CopyOwner::Foreign)
        return true;
    outcome.ending = TaskEnding::ForeignCopy;
    FailPass(QStringLiteral("备份目标上的备份记录副本不属于本机的备份记录：") +
                 LogText(folder + QLatin1String(kCatalogueCopyName)),
             TaskEndingText(outcome.ending));
    env_.view.SetStatusText(QStringLiteral("本次备份失败！"));
    return false;
}

PassOutcome BackupRun::RunBackupPass() {
    PassOutcome outcome;
    BackupProperties& settings = env_.properties;
    if (!FindTarget(outcome))
        return outcome;
    if (!TargetCopyIsOurs(outcome))
        return outcome;
    // From here on the pass works with the stored serial; the disk goes into
    // the register (a new one gets the next number).
    const QString vol = SerialText(quint32(settings.DestinationSerialNumber));
    const QString targetFolder = settings.asDestinationDirectory;
    TargetTree tree(targetFolder);
    // What the catalogue already holds is read on a thread of its own while
    // the enabled sources' files are counted; the task's connection is left
    // to it until then, and the disk goes into the register after. With no
    // file there is nothing to back up.
    const QList<SourceEntry> entries = ParseSourceList(settings.asSourceDirectory);
    LogStamped(QStringLiteral("扫描源文件夹"));
    env_.view.SetStatusText(QStringLiteral("系统正在扫描源文件夹！"));
    NewestByPath backedUpTimes;
    // The first pass's load began with the task, beside the catalogue's check.
    std::unique_ptr<RecordedTimesLoad> loading = std::move(loading_);
    if (!loading)
        loading = std::make_unique<RecordedTimesLoad>(query_, vol);
    // Meanwhile the sources are counted, and the folders met first are
    // listed and looked up for the walk.
    int total = 0;
    try {
        EntryStatter statter;
        const ListingAhead ahead{listings_, statter, loading->Loaded()};
        for (const SourceEntry& entry : entries) {
            if (!entry.enabled)
                continue;
            const Folder root = Folder::Open(entry.path);
            if (root.IsOpen())
                CountFolder(root, entry.path, total, &ahead);
        }
    } catch (...) {
        EndLoading(*loading);
        throw;
    }
    env_.view.ResetFileBar();
    env_.view.SetOverallMaximum(total);
    bool loadedAll = false;
    if (total == 0) {
        EndLoading(*loading);
    } else {
        env_.view.SetStatusText(QStringLiteral("系统正在扫描备份记录！"));
        PumpEvents(env_.pump);
        // Not wanted once the user stopped while counting.
        if (control_.Stopped())
            loading->Drop();
        while (!loading->Ready(std::chrono::milliseconds(50))) {
            env_.view.StepFileBar();
            PumpEvents(env_.pump);
        }
        loadedAll = loading->Take(backedUpTimes);
    }
    loading.reset();
    // Even a pass with nothing to back up registers its disk.
    if (!RegisterDisk(query_, vol, start_, targetFolder, env_.volumes)) {
        outcome.ending = TaskEnding::RegisterFailed;
        return outcome;
    }
    if (total == 0) {
        outcome.ending = TaskEnding::NothingToBackUp;
        FailPass(QStringLiteral("源文件夹未设置或源文件夹无文件"), TaskEndingText(outcome.ending));
        return outcome;
    }
    outcome.ran = true;
    CopyRoots roots(targetFolder, tree, env_.volumes);
    if (settings.keepVersions && settings.versionDays > 0 && !control_.Stopped())
        PruneByAge(roots, vol);
    env_.view.ResetFileBar();
    // The walk of every enabled source, in list order.
    env_.view.SetStatusText(QStringLiteral("系统正在备份数据！"));
    LogStamped(QStringLiteral("文件备份开始"));
    RecordGroups records(query_, tree, roots, vol, settings.keepVersions, start_, tally_,
                         env_.view);
    TargetSpace space(env_);
    SpaceMaker spaceMaker(query_, roots, vol);
    SourceWalk walk(env_, control_, tree, records, space, backedUpTimes, tally_,
                    settings.strategy.isWaitNext == 0, &spaceMaker);
    walk.UseListings(&listings_);
    const auto passResult = [&walk] {
        switch (walk.End()) {
        case WalkEnd::TargetFull:
            return PassResult::TargetFull;
        case WalkEnd::TargetUnavailable:
            return PassResult::TargetUnavailable;
        case WalkEnd::Completed:
            break;
        }
        return PassResult::AllWell;
    };
    for (const SourceEntry& entry : entries) {
        if (!entry.enabled)
            continue;
        if (control_.Stopped())
            break;
        const QString sub = BackupDiskFolderOf(entry.path);
        WriteWorkLog(env_.view, QStringLiteral("备份目标：") + LogText(targetFolder + sub));
        try {
            walk.ScanFolder(entry.path, targetFolder + sub, {entry.path, targetFolder});
            records.Flush();
        } catch (const std::exception& error) {
            // This source is abandoned; the next one goes on. Its copies not
            // yet recorded are copied again by the next run.
            const QString message = ErrorText(error);
            records.Abandon(message);
            tally_.abandonedSources.append(LogText(entry.path) + QStringLiteral("：") + message);
            WriteDebugLog(message);
        }
        if (passResult() != PassResult::AllWell || control_.Stopped())
            break;
    }
    outcome.result = passResult();
    // Files that failed are tried again after a pause, as the strategy says.
    if (outcome.result == PassResult::AllWell && !control_.Stopped())
        walk.RetryFailedFiles(settings.strategy.delaySecond, settings.strategy.delayTimes);
    records.Flush();
    if (spaceMaker.Removed().rows > 0)
        tally_.rowsRemoved = true;
    if (outcome.result == PassResult::AllWell)
        LogStamped(QStringLiteral("文件备份结束"));
    // The disk's statistics, also after a stop. When every task is on this
    // disk they are those of the table already read, with the rows the pass
    // wrote, if it kept them all (versions removed leave every path's newest
    // record in place).
    LogStamped(QStringLiteral("开始统计当前磁盘备份信息"));
    env_.view.SetStatusText(QStringLiteral("系统正在统计当前磁盘备份信息！"));
    env_.view.ClearProgressLines();
    PumpEvents(env_.pump);
    if (loadedAll && records.Recorded().Known() && AllTasksOnDisk(query_, vol)) {
        const PassRecords::Totals totals = records.Recorded().With(backedUpTimes);
        WriteDiskStatistics(query_, vol, targetFolder, env_.volumes, totals.count, totals.sum);
        backedUpTimes.clear();
    } else {
        backedUpTimes.clear(); // its memory is the statistics' now
        UpdateDiskStatistics(query_, vol, targetFolder, env_.volumes, env_.view);
    }
    env_.view.ResetFileBar();
    const bool targetLost =
        outcome.result == PassResult::TargetFull || outcome.result == PassResult::TargetUnavailable;
    const bool full = outcome.result == PassResult::TargetFull;
    // While the full-disk dialog waits the task is not done: the view says
    // what the dialog asks about.
    env_.view.SetStatusText(control_.Stopped() ? QStringLiteral("本次备份任务被中止！")
                            : !targetLost      ? QStringLiteral("本次备份任务已完成！")
                            : full             ? QStringLiteral("备份磁盘已写满!")
                                               : QStringLiteral("备份磁盘不可用!"));
    LogStamped(QStringLiteral("当前磁盘备份信息统计完成"));
    // A full or vanished target: ask where to go on.
    if (targetLost) {
        outcome.result = AskForNewTarget(full, records);
        if (outcome.result == PassResult::Stop) {
            outcome.ending = full ? TaskEnding::TargetFull : TaskEnding::TargetGone;
            env_.view.SetStatusText(QStringLiteral("本次备份任务被中止！"));
        }
    }
    return outcome;
}

void BackupRun::EndLoading(RecordedTimesLoad& loading) {
    // Only waited for: the pass ends without what it read.
    loading.Drop();
    loading.Finish();
    query_.Close();
}

void BackupRun::PruneByAge(CopyRoots& roots, const QString& vol) {
    try {
        const PruneResult pruned = PruneVersionsOlderThan(
            query_, roots, vol, env_.properties.versionDays, env_.clock.Now());
        // Rows go even when their files are gone already.
        if (pruned.rows > 0)
            tally_.rowsRemoved = true;
        if (pruned.count > 0)
            LogStamped(PruneLine(pruned));
    } catch (const std::exception& error) {
        // The versions stay for a later pass; the backup goes on.
        tally_.rowsRemoved = true; // unless it failed before its rows went
        query_.Close();
        WriteDebugLog(ErrorText(error));
    }
}

namespace {

std::atomic<ListingAheadRule> listingAheadRule{ListingAheadRule::WhileLoading};

} // namespace

void BackupRun::SetListingAheadRule(ListingAheadRule rule) {
    listingAheadRule = rule;
}

bool BackupRun::ListingWanted(bool meanwhile) {
    switch (listingAheadRule.load()) {
    case ListingAheadRule::Always:
        return true;
    case ListingAheadRule::Never:
        return false;
    case ListingAheadRule::WhileLoading:
        break;
    }
    return meanwhile;
}

bool BackupRun::ListingAhead::Wanted() const {
    return !listings.Full() && ListingWanted(!loaded.load());
}

void BackupRun::CountFolder(const Folder& folder, const QString& path, int& counter,
                            const ListingAhead* ahead) {
    const QList<ListedEntry>* listed = ahead ? ahead->listings.Find(path) : nullptr;
    if (!listed && ahead && ahead->Wanted() && ahead->listings.List(folder, path, ahead->statter))
        listed = ahead->listings.Find(path);
    if (listed) {
        // Counted from the listing; the subfolders' listings may move it.
        QList<QByteArray> folders;
        for (const ListedEntry& entry : *listed) {
            if (entry.IsFolder())
                folders.append(entry.name);
            else if (entry.IsFile() && ++counter % 32 == 0)
                env_.view.StepFileBar();
        }
        for (const QByteArray& name : std::as_const(folders)) {
            if (control_.Stopped())
                break;
            const Folder sub = folder.Child(name);
            if (sub.IsOpen())
                CountFolder(sub, JoinPath(path, DecodePath(name)), counter, ahead);
        }
        PumpEvents(env_.pump);
        return;
    }
    FolderEntries entries(folder);
    FolderEntries::Entry entry;
    while (!control_.Stopped() && entries.Next(entry)) {
        unsigned type = entry.type;
        if (type == DT_UNKNOWN) {
            const std::optional<struct stat> st = folder.Stat(entry.name);
            if (!st)
                continue;
            type = S_ISDIR(st->st_mode) ? DT_DIR : S_ISREG(st->st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            const Folder sub = folder.Child(entry.name);
            const bool listing = ahead && ahead->Wanted();
            if (sub.IsOpen())
                CountFolder(sub, listing ? JoinPath(path, DecodePath(entry.name)) : QString(),
                            counter, listing ? ahead : nullptr);
        } else if (type == DT_REG) {
            if (++counter % 32 == 0)
                env_.view.StepFileBar();
        }
    }
    PumpEvents(env_.pump);
}

PassResult BackupRun::AskForNewTarget(bool full, RecordGroups& records) {
    // The full disk leaves with the newest catalogue; a disk that went away
    // gets none, and nothing is written where it was mounted.
    records.Flush();
    query_.Close();
    query_.SetConnectionString(QString());
    CompactCatalogue(TargetStillThere(env_) ? env_.properties.asDestinationDirectory : QString(),
                     env_.properties.asDBKey);
    query_.SetConnectionString(CatalogueConnectionString());

    if (env_.stacking)
        env_.stacking->MakeNormalWindow();
    QString folder = env_.properties.asDestinationDirectory;
    const bool chosen = env_.prompts.ChooseNewTarget(full, folder);
    if (env_.stacking)
        env_.stacking->RestoreStayOnTop();
    if (!chosen || folder.isEmpty())
        return PassResult::Stop;
    folder = WithTrailingSlash(folder);
    env_.properties.asDestinationDirectory = folder;
    const quint32 serial = VolumeSerialOfPath(folder, env_.volumes);
    if (serial != 0)
        env_.properties.DestinationSerialNumber = qint32(serial);
    return PassResult::NewPlace;
}

} // namespace quorvel
