#include "engine/BackupRun.h"

#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueCompaction.h"
#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "config/SourceList.h"
#include "engine/Notifier.h"
#include "engine/ProgressView.h"
#include "engine/Prompts.h"
#include "engine/TextForms.h"
#include "engine/WindowMessages.h"
#include "engine/WindowStacking.h"
#include "engine/WorkLog.h"
#include "platform/BackgroundSync.h"
#include "platform/Clock.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "platform/PathCodec.h"
#include "platform/Volumes.h"

#include <QCoreApplication>
#include <QThread>

#include <cerrno>

namespace quorvel {

namespace {

QString SpecialKind(mode_t mode) {
    if (S_ISLNK(mode))
        return QStringLiteral("符号链接");
    if (S_ISFIFO(mode))
        return QStringLiteral("命名管道");
    if (S_ISSOCK(mode))
        return QStringLiteral("套接字");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("设备文件");
    return QStringLiteral("特殊文件");
}

// The components of a path text below a folder text it starts with.
QStringList ComponentsBelow(const QString& path, const QString& folder) {
    QStringList components = SplitPath(path.mid(folder.size()));
    components.removeAll(QString());
    return components;
}

// Where a mirror folder lies below the target folder.
QStringList PathBelowTarget(const MirrorFolder& folder) {
    QStringList path = folder.parent ? PathBelowTarget(*folder.parent) : QStringList{};
    path.append(folder.path);
    return path;
}

// What is not backed up for having been unreadable.
const QString kUnreadable = QStringLiteral("无法读取");

// Why copies that are on the disk have no record.
const QString kNotConfirmed = QStringLiteral("备份磁盘未能确认写入，将在下次备份时重新复制");

// Copies that cannot succeed by trying again on this disk: the name belongs
// to another file there.
bool IsLasting(const CopyResult& result) {
    return result.outcome == CopyOutcome::TargetTaken;
}

} // namespace

TaskNumberCache& ProcessTaskNumberCache() {
    static TaskNumberCache cache;
    return cache;
}

BackupRun::BackupRun(BackupEnvironment& environment, const CopyControl& control,
                     CatalogueQuery& query, const QDateTime& start, TaskTally* tally)
    : env_(environment), control_(control), query_(query), start_(start),
      targetVolume_(environment.volumes), tally_(tally ? *tally : ownTally_) {}

void BackupRun::Pump() {
    PumpEvents(env_.pump);
}

void BackupRun::Sleep(int milliseconds) {
    SleepFor(env_.sleep, milliseconds);
}

void BackupRun::LogStamped(const QString& message) {
    WriteWorkLog(env_.view, TimeStampedLine(env_.clock, message));
}

void BackupRun::FailPass(const QString& logLine, const QString& popup) {
    WriteWorkLog(env_.view, logLine);
    env_.notifier.ShowNotification(QStringLiteral("错误提示:"), QString(), popup);
}

bool BackupRun::RunBackupPass(PassResult& result) {
    result_ = &result;
    BackupProperties& settings = env_.properties;

    // Without a target folder there is nothing to do.
    if (settings.asDestinationDirectory.isEmpty()) {
        ending_ = TaskEnding::TargetNotSet;
        FailPass(QStringLiteral("目标文件夹未设置"), TaskEndingText(ending_));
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
            ending_ = TaskEnding::TargetNotFound;
            FailPass(QStringLiteral("未搜索到目标磁盘，无法备份"), TaskEndingText(ending_));
            env_.view.SetStatusText(QStringLiteral("本次备份失败！"));
            return false;
        }
        settings.asDestinationDirectory =
            RelocatePathToMount(settings.asDestinationDirectory, mount);
        WriteWorkLog(env_.view, QStringLiteral("搜索到目标磁盘，本次备份目标修改为:") +
                                    LogText(settings.asDestinationDirectory));
    }
    // From here on the pass works with the stored serial; the disk goes into
    // the register (a new one gets the next number).
    vol_ = SerialText(stored);
    const QString targetFolder = settings.asDestinationDirectory;
    targetTree_ = std::make_unique<TargetTree>(targetFolder);
    if (!RegisterDisk(query_, vol_, start_, targetFolder, env_.volumes)) {
        ending_ = TaskEnding::RegisterFailed;
        return false;
    }
    // Count the enabled sources' files; with none there is nothing to back up.
    const QList<SourceEntry> entries = ParseSourceList(settings.asSourceDirectory);
    LogStamped(QStringLiteral("扫描源文件夹"));
    env_.view.SetStatusText(QStringLiteral("系统正在扫描源文件夹！"));
    int total = 0;
    for (const SourceEntry& entry : entries)
        if (entry.enabled)
            CountSourceFiles(entry.path, total);
    env_.view.ResetFileBar();
    env_.view.SetOverallMaximum(total);
    if (total == 0) {
        ending_ = TaskEnding::NothingToBackUp;
        FailPass(QStringLiteral("源文件夹未设置或源文件夹无文件"), TaskEndingText(ending_));
        return false;
    }
    // What the catalogue already holds, unless the user stopped while counting.
    env_.view.SetStatusText(QStringLiteral("系统正在扫描备份记录！"));
    Pump();
    if (!control_.Stopped())
        LoadBackedUpTimes();
    env_.view.ResetFileBar();
    // The walk of every enabled source, in list order.
    env_.view.SetStatusText(QStringLiteral("系统正在备份数据！"));
    LogStamped(QStringLiteral("文件备份开始"));
    keepDelayFiles_ = settings.strategy.isWaitNext == 0;
    delayFiles_.clear();
    sinceFlush_.start();
    for (const SourceEntry& entry : entries) {
        if (!entry.enabled)
            continue;
        if (control_.Stopped())
            break;
        const QString sub = BackupDiskFolderOf(entry.path);
        WriteWorkLog(env_.view, QStringLiteral("备份目标：") + LogText(targetFolder + sub));
        pair_ = {entry.path, targetFolder};
        try {
            ScanFolder(entry.path, targetFolder + sub);
            FlushRecords();
        } catch (const std::exception& error) {
            // This source is abandoned; the next one goes on. Its copies not
            // yet recorded are copied again by the next run.
            const QString message = QString::fromUtf8(error.what());
            for (const PendingRecord& record : pending_)
                tally_.Failed(record.sourcePath, message);
            pending_.clear();
            tally_.abandonedSources.append(LogText(entry.path) + QStringLiteral("：") + message);
            WriteDebugLog(message);
        }
        if (result != PassResult::AllWell || control_.Stopped())
            break;
    }
    // Files that failed are tried again after a pause, as the strategy says.
    if (result == PassResult::AllWell && !control_.Stopped() && keepDelayFiles_)
        RetryFailedFiles(settings.strategy.delaySecond, settings.strategy.delayTimes);
    FlushRecords();
    if (result == PassResult::AllWell)
        LogStamped(QStringLiteral("文件备份结束"));
    backedUpTimes_.clear(); // its memory is the statistics' now
    // The disk's statistics, also after a stop.
    LogStamped(QStringLiteral("开始统计当前磁盘备份信息"));
    env_.view.SetStatusText(QStringLiteral("系统正在统计当前磁盘备份信息！"));
    env_.view.ClearProgressLines();
    Pump();
    UpdateDiskStatistics(query_, vol_, targetFolder, env_.volumes, env_.view);
    env_.view.ResetFileBar();
    env_.view.SetStatusText(control_.Stopped() ? QStringLiteral("本次备份任务被中止！")
                                               : QStringLiteral("本次备份任务已完成！"));
    LogStamped(QStringLiteral("当前磁盘备份信息统计完成"));
    // A full or vanished target: ask where to go on.
    if (result == PassResult::TargetFull || result == PassResult::TargetUnavailable) {
        const bool full = result == PassResult::TargetFull;
        result = AskForNewTarget(full);
        if (result == PassResult::Stop)
            ending_ = full ? TaskEnding::TargetFull : TaskEnding::TargetGone;
    }
    backedUpTimes_.clear();
    delayFiles_.clear();
    return true;
}

void BackupRun::CountSourceFiles(const QString& folder, int& counter) {
    const Folder root = Folder::Open(folder);
    if (root.IsOpen())
        CountFolder(root, counter);
}

void BackupRun::CountFolder(const Folder& folder, int& counter) {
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
            if (sub.IsOpen())
                CountFolder(sub, counter);
        } else if (type == DT_REG) {
            if (++counter % 32 == 0)
                env_.view.StepFileBar();
        }
    }
    Pump();
}

void BackupRun::LoadBackedUpTimes() {
    backedUpTimes_.clear();
    CollectNewestRecords(query_, QString(), RecordValue::WriteTime, backedUpTimes_,
                         [this] { env_.view.StepFileBar(); });
}

BackupRun::RecordState BackupRun::RecordStateOf(qint64 writeKey, const QString& source) const {
    const qint64* recorded = backedUpTimes_.Find(EncodePath(source));
    if (!recorded)
        return RecordState::None;
    return *recorded == writeKey ? RecordState::Current : RecordState::OutOfDate;
}

void BackupRun::ScanFolder(const QString& folder, const QString& targetParent) {
    if (*result_ != PassResult::AllWell)
        return;
    const QString name = LastComponent(folder);
    const QString folderTarget = name.isEmpty() ? targetParent : targetParent + name + '/';
    const Folder source = Folder::Open(folder);
    if (!source.IsOpen()) {
        // A source folder that is not there adds nothing; one that cannot be
        // read is named.
        if (source.Error() != ENOENT) {
            tally_.Failed(folder, kUnreadable);
            WriteWorkLog(env_.view, QStringLiteral("读取 失败 ") + LogText(folder));
        }
        return;
    }
    MirrorFolder mirror;
    mirror.path = ComponentsBelow(folderTarget, env_.properties.asDestinationDirectory);
    mirror.source = &source;
    ScanDirectory(source, folder, mirror, folderTarget);
}

void BackupRun::ScanDirectory(const Folder& source, const QString& folderPath, MirrorFolder& mirror,
                              const QString& mirrorPath) {
    FolderEntries entries(source);
    if (!entries.IsOpen()) {
        tally_.Failed(folderPath, kUnreadable);
        WriteWorkLog(env_.view, QStringLiteral("读取 失败 ") + LogText(folderPath));
        return;
    }
    // Entries come in batches, looked up together, then taken in order.
    QList<FolderEntries::Entry> batch;
    QList<QByteArray> lookups;
    std::vector<std::optional<struct stat>> stats;
    bool more = true;
    while (more) {
        batch.clear();
        lookups.clear();
        FolderEntries::Entry next;
        while (batch.size() < kLookupBatch && (more = entries.Next(next))) {
            // Only what is not known to be a folder is looked at more closely.
            if (next.type != DT_DIR)
                lookups.append(next.name);
            batch.append(std::move(next));
        }
        statter_.Stat(source, lookups, stats);
        qsizetype looked = 0;
        for (const FolderEntries::Entry& entry : std::as_const(batch)) {
            const QString entryName = DecodePath(entry.name);
            const QString sourcePath = JoinPath(folderPath, entryName);
            std::optional<struct stat> st;
            const bool isFolder = entry.type == DT_DIR;
            if (!isFolder)
                st = stats[size_t(looked++)];
            if (!isFolder && !st) {
                tally_.Failed(sourcePath, kUnreadable);
                WriteWorkLog(env_.view, QStringLiteral("读取 失败 ") + LogText(sourcePath));
            } else if (isFolder || S_ISDIR(st->st_mode)) {
                const Folder sub = source.Child(entry.name);
                if (sub.IsOpen()) {
                    MirrorFolder child;
                    child.parent = &mirror;
                    child.path = QStringList{entryName};
                    child.source = &sub;
                    ScanDirectory(sub, sourcePath, child, mirrorPath + entryName + '/');
                } else {
                    tally_.Failed(sourcePath, kUnreadable);
                    WriteWorkLog(env_.view, QStringLiteral("读取 失败 ") + LogText(sourcePath));
                }
            } else if (!S_ISREG(st->st_mode)) {
                // Links are never followed and special files never opened.
                WriteWorkLog(env_.view, QStringLiteral("跳过 ") + SpecialKind(st->st_mode) +
                                            QLatin1Char(' ') + LogText(sourcePath));
            } else {
                BackUpEntry(source, entry.name, sourcePath, *st, mirror, mirrorPath, entryName);
            }
            if (*result_ != PassResult::AllWell || control_.Stopped())
                return;
        }
    }
}

void BackupRun::BackUpEntry(const Folder& source, const QByteArray& name, const QString& sourcePath,
                            const struct stat& st, MirrorFolder& mirror, const QString& mirrorPath,
                            const QString& entryName) {
    env_.view.ShowFileName(sourcePath);
    const RecordState state = RecordStateOf(LocalTimeKey(st.st_mtim.tv_sec), sourcePath);
    if (state == RecordState::Current) {
        env_.view.StepOverallProgress();
        // Thousands of files a second go by unchanged: the window gets its
        // turn every few milliseconds, not after each of them.
        if (!sincePump_.isValid() || sincePump_.elapsed() >= kPumpMilliseconds) {
            Pump();
            sincePump_.start();
        }
        return;
    }
    const QString target = mirrorPath + entryName;
    // The copy replaces the out-of-date one in one step once it is complete.
    if (state == RecordState::OutOfDate)
        env_.view.ShowProgressLine(QStringLiteral("文件已过期 ") + LogText(target));
    const SpaceCheck space = CheckTargetSpace(st.st_size, target);
    if (space == SpaceCheck::Full || space == SpaceCheck::Unavailable) {
        *result_ =
            space == SpaceCheck::Full ? PassResult::TargetFull : PassResult::TargetUnavailable;
        return;
    }
    if (space == SpaceCheck::NeverFits) {
        // No disk of this size can ever hold it: it fails here, the walk goes on.
        ReportFailure(sourcePath, QStringLiteral("失败"),
                      QStringLiteral("文件比整个备份磁盘还大，无法备份到这种大小的磁盘"));
        return;
    }
    BackupOneFile(pair_, SourceFile{source, name, sourcePath}, mirror, name, target,
                  keepDelayFiles_ ? &delayFiles_ : nullptr);
}

SpaceCheck BackupRun::CheckTargetSpace(qint64 size, const QString& targetPath) {
    // Between measurements the copies made since the last one are counted
    // off its free space, whole blocks and an entry each; the disk is
    // measured again after a short while or once the estimate comes near
    // what this file needs.
    const qint64 unit = measured_ ? qMax<qint64>(measured_->block, 512) : 4096;
    const qint64 blocks = (size + 2 * unit - 1) / unit * unit;
    if (measured_ && sinceMeasure_.elapsed() < kSpaceMeasureMilliseconds &&
        measured_->free - spentSince_ - blocks - measuredReserve_ >= kSpaceMargin &&
        targetVolume_.StillMounted()) {
        spentSince_ += blocks;
        return SpaceCheck::Enough;
    }
    measured_.reset();
    const qint64 reserve = CatalogueSpaceReserve();
    DiskSpace space = targetVolume_.SpaceOf(targetPath);
    // Only a volume whose size cannot be read is unmeasurable: an empty FAT
    // volume reports as much free space as it has in all.
    if (space.total <= 0) {
        if (DriveKindOfPath(targetPath, env_.volumes) != DriveKind::Remote)
            return SpaceCheck::Unavailable;
        env_.view.SetStatusText(QStringLiteral("正在检测网络连接！"));
        QElapsedTimer waited;
        waited.start();
        while (space.total <= 0) {
            Pump();
            Sleep(200);
            space = targetVolume_.SpaceOf(targetPath);
            if (space.total > 0)
                break;
            if (waited.elapsed() > 60000)
                return SpaceCheck::Unavailable;
        }
    }
    if (size + reserve > space.total)
        return SpaceCheck::NeverFits;
    if (size + reserve > space.free)
        return SpaceCheck::Full;
    measured_ = space;
    measuredReserve_ = reserve;
    const qint64 measuredUnit = qMax<qint64>(space.block, 512);
    spentSince_ = (size + 2 * measuredUnit - 1) / measuredUnit * measuredUnit;
    sinceMeasure_.start();
    return SpaceCheck::Enough;
}

void BackupRun::ReportFailure(const QString& source, const QString& outcome,
                              const QString& reason) {
    tally_.Failed(source, reason.isEmpty() ? outcome : reason);
    const QString line = QStringLiteral("备份 ") + outcome + QLatin1Char(' ') + LogText(source);
    env_.view.ShowProgressLine(line);
    WriteWorkLogFile(line);
    if (!reason.isEmpty()) {
        const QString because = QStringLiteral("    原因：") + reason;
        env_.view.ShowProgressLine(because);
        WriteWorkLogFile(because);
    }
}

bool BackupRun::BackupOneFile(const FolderPair& pair, const SourceFile& source,
                              MirrorFolder& mirror, const QByteArray& targetName,
                              const QString& targetPath, QList<DelayFileType>* delayFiles) {
    CopyResult result;
    if (!targetTree_->Open(mirror)) {
        result.outcome = mirror.taken ? CopyOutcome::TargetTaken : CopyOutcome::Failed;
        result.error = mirror.error;
    } else {
        CopyOptions options;
        options.replace = ReplaceRule::OwnCopy;
        options.deferReplacement = true;
        options.targetNames = &mirror.names;
        options.progress = [this](qint64 done, qint64 size) {
            env_.view.ShowCopyProgress(done, size);
            return true;
        };
        result = CopyWithProgress(source.folder, source.name, mirror.folder, targetName, control_,
                                  env_.pump, options);
    }
    if (result.outcome == CopyOutcome::Copied) {
        env_.view.ShowProgressLine(QStringLiteral("备份 成功 ") + LogText(source.path));
        // What is recorded is the size and time the copied bytes belong to.
        PendingRecord record;
        record.pair = pair;
        record.sourcePath = source.path;
        record.size = result.size;
        record.writeTime = CatalogueTimeTextOfKey(LocalTimeKey(result.mtime.tv_sec));
        if (!result.temporaryName.isEmpty()) {
            record.folderBelowTarget = PathBelowTarget(mirror);
            record.temporaryName = result.temporaryName;
            record.name = targetName;
            record.mtime = result.mtime;
        }
        pending_.append(record);
        env_.view.StepOverallProgress();
        if (pending_.size() >= kRecordGroupFiles ||
            sinceFlush_.elapsed() >= kRecordGroupMilliseconds)
            FlushRecordsMeanwhile();
        return true;
    }
    if (result.outcome == CopyOutcome::Stopped || control_.Stopped()) {
        ReportFailure(source.path, QStringLiteral("中止"), QString());
        return false;
    }
    QString reason = CopyFailureReason(result);
    if (mirror.taken)
        reason = QStringLiteral("目标磁盘不区分字母大小写，已有一个只差大小写的同名文件夹"
                                "属于另一个源文件夹");
    else if (!targetTree_->Root().IsOpen() || !mirror.folder.IsOpen())
        reason = QStringLiteral("备份磁盘上的文件夹无法建立：") + reason;
    ReportFailure(source.path, QStringLiteral("失败"), reason);
    if (delayFiles && !IsLasting(result))
        delayFiles->append({source.path, targetPath, pair.sourceFolder, pair.targetFolder});
    return false;
}

void BackupRun::FlushRecords() {
    FinishSyncingGroup();
    if (pending_.isEmpty())
        return;
    QList<PendingRecord> group;
    group.swap(pending_);
    sinceFlush_.restart();
    RecordGroup(group);
}

void BackupRun::FlushRecordsMeanwhile() {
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
    syncing_ = std::make_unique<SyncingGroup>(targetTree_->Root());
    syncing_->group.swap(pending_);
}

void BackupRun::FinishSyncingGroup() {
    if (!syncing_)
        return;
    const std::unique_ptr<SyncingGroup> syncing = std::move(syncing_);
    CommitRows(syncing->group, syncing->sync.Wait());
}

void BackupRun::FailUnconfirmed(const QList<PendingRecord>& group, bool placed) {
    for (const PendingRecord& record : group) {
        tally_.Failed(record.sourcePath, kNotConfirmed);
        if (!placed && !record.temporaryName.isEmpty())
            targetTree_->Root()
                .Descend(record.folderBelowTarget, false)
                .RemoveFile(record.temporaryName);
    }
    WriteWorkLog(env_.view,
                 QStringLiteral("备份磁盘未能确认写入，这 %1 个文件将在下次备份时重新复制")
                     .arg(group.size()));
}

void BackupRun::RecordGroup(QList<PendingRecord>& group) {
    // A row is written only once the copy it describes is on the disk.
    if (!targetTree_->Sync()) {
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
        query_.SetSql(QStringLiteral("PRAGMA synchronous = FULL"));
        query_.ExecSql();
        query_.SetSql(QStringLiteral("BEGIN TRANSACTION"));
        query_.ExecSql();
        try {
            ForgetReplacedCopies(query_, vol_, replaced);
            query_.SetSql(QStringLiteral("COMMIT"));
            query_.ExecSql();
        } catch (...) {
            try {
                query_.SetSql(QStringLiteral("ROLLBACK"));
                query_.ExecSql();
            } catch (...) {
            }
            throw;
        }
        query_.SetSql(QStringLiteral("PRAGMA synchronous = NORMAL"));
        query_.ExecSql();
        for (qsizetype i = 0; i < group.size();) {
            const PendingRecord& record = group.at(i);
            if (record.temporaryName.isEmpty() ||
                PlaceCopy(targetTree_->Root().Descend(record.folderBelowTarget, false),
                          record.temporaryName, record.name, record.mtime)) {
                ++i;
                continue;
            }
            ReportFailure(record.sourcePath, QStringLiteral("失败"), SystemErrorText(errno));
            group.removeAt(i);
        }
        if (!targetTree_->Sync()) {
            FailUnconfirmed(group, true);
            return;
        }
    }
    CommitRows(group, true);
}

void BackupRun::CommitRows(const QList<PendingRecord>& group, bool synced) {
    if (group.isEmpty())
        return;
    if (!synced) {
        FailUnconfirmed(group);
        return;
    }
    TaskNumberCache& cache = ProcessTaskNumberCache();
    query_.Close();
    query_.SetSql(QStringLiteral("BEGIN TRANSACTION"));
    query_.ExecSql();
    try {
        for (const PendingRecord& record : group)
            RecordBackupFile(query_, cache, record.pair, record.sourcePath, record.size,
                             record.writeTime, start_, vol_);
        query_.SetSql(QStringLiteral("COMMIT"));
        query_.ExecSql();
        for (const PendingRecord& record : group)
            tally_.Recorded(record.sourcePath);
    } catch (...) {
        // Nothing of the group is recorded, the task row it may have made
        // included; those files are copied again by the next run.
        for (const PendingRecord& record : group)
            tally_.Failed(record.sourcePath, QStringLiteral("备份记录未能写入数据库"));
        cache = TaskNumberCache{};
        try {
            query_.SetSql(QStringLiteral("ROLLBACK"));
            query_.ExecSql();
        } catch (...) {
        }
        throw;
    }
}

void BackupRun::RetryFailedFiles(int delaySecond, int delayTimes) {
    if (delayFiles_.isEmpty())
        return;
    LogStamped(QStringLiteral("处理未成功备份的文件"));
    for (int k = 1; k <= delayTimes; ++k) {
        FlushRecords();
        for (int step = 0; step < delaySecond * 100 && !control_.Stopped(); ++step) {
            Sleep(10);
            Pump();
        }
        if (control_.Stopped())
            return;
        LogStamped(QStringLiteral("第%1次重试未成功备份的任务").arg(k));
        for (qsizetype i = 0; i < delayFiles_.size();) {
            const DelayFileType file = delayFiles_.at(i);
            // The folders are opened again from the source and target folders
            // down, one step at a time; no folder is made now.
            const QStringList sourceParts = ComponentsBelow(file.SourcePath, file.SourceFolder);
            const QStringList targetParts = ComponentsBelow(file.TargetPath, file.TargetFolder);
            const Folder sourceRoot = Folder::Open(file.SourceFolder);
            const Folder source =
                sourceRoot.Descend(sourceParts.mid(0, sourceParts.size() - 1), false);
            MirrorFolder mirror;
            mirror.path = targetParts.mid(0, targetParts.size() - 1);
            const QByteArray sourceName = EncodePath(sourceParts.value(sourceParts.size() - 1));
            const QByteArray targetName = EncodePath(targetParts.value(targetParts.size() - 1));
            mirror.folder = targetTree_->Root().Descend(mirror.path, false);
            mirror.tried = true;
            mirror.error = mirror.folder.Error();
            if (mirror.folder.IsOpen())
                for (const QByteArray& name : mirror.folder.Names())
                    mirror.names.insert(name);
            const bool copied = BackupOneFile({file.SourceFolder, file.TargetFolder},
                                              SourceFile{source, sourceName, file.SourcePath},
                                              mirror, targetName, file.TargetPath, nullptr);
            if (copied)
                delayFiles_.removeAt(i); // the next one moves into this place
            else
                ++i;
            if (control_.Stopped())
                return;
        }
        if (delayFiles_.isEmpty())
            return;
    }
}

bool BackupRun::TargetStillThere() const {
    const quint32 serial = VolumeSerialOfPath(env_.properties.asDestinationDirectory, env_.volumes);
    return serial != 0 && serial == quint32(env_.properties.DestinationSerialNumber);
}

PassResult BackupRun::AskForNewTarget(bool full) {
    // The full disk leaves with the newest catalogue; a disk that went away
    // gets none, and nothing is written where it was mounted.
    FlushRecords();
    query_.Close();
    query_.SetConnectionString(QString());
    CompactCatalogue(TargetStillThere() ? env_.properties.asDestinationDirectory : QString());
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

BackupOutcome RunBackupTask(BackupEnvironment& environment, const CopyControl& control,
                            const QDateTime& start) {
    BackupOutcome outcome;
    TaskTally tally;
    int passes = 0;
    QString failure;
    {
        CatalogueQuery query(CatalogueConnectionString());
        try {
            for (;;) {
                PassResult result = PassResult::AllWell;
                environment.view.ResetOverallProgress();
                BackupRun run(environment, control, query, start, &tally);
                const bool passed = run.RunBackupPass(result);
                outcome.ending = run.Ending();
                if (!passed)
                    break;
                ++passes;
                if (result != PassResult::NewPlace)
                    break;
                if (environment.saveSettings)
                    environment.saveSettings();
            }
        } catch (const std::exception& error) {
            // The task still ends in order, and says why.
            failure = QString::fromUtf8(error.what());
            WriteDebugLog(failure);
            WriteWorkLog(environment.view, TimeStampedLine(environment.clock,
                                                           QStringLiteral("备份出错：") + failure));
        }
        query.Close();
        query.Release();
    }
    if (passes > 0) {
        try {
            // Only onto the disk the task wrote to, never into the folder left
            // where a disk that went away was mounted.
            const quint32 serial = VolumeSerialOfPath(environment.properties.asDestinationDirectory,
                                                      environment.volumes);
            const bool present =
                serial != 0 && serial == quint32(environment.properties.DestinationSerialNumber);
            CompactCatalogue(present ? environment.properties.asDestinationDirectory : QString());
        } catch (const std::exception& error) {
            WriteDebugLog(QString::fromUtf8(error.what()));
        }
    }
    PumpEvents(environment.pump); // the window shows the last progress
    environment.view.EnableStopButton(false);
    if (passes > 0)
        outcome.summary = ShowRunSummary(start, environment.view, environment.notifier);
    if (!failure.isEmpty()) {
        environment.view.SetStatusText(QStringLiteral("本次备份失败！"));
        environment.notifier.ShowNotification(QStringLiteral("错误提示:"), QString(),
                                              QStringLiteral("备份出错：") + failure);
        outcome.ending = TaskEnding::Failed;
        outcome.error = failure;
    }
    outcome.passes = passes;
    outcome.stopped = control.Stopped();
    outcome.filesCopied = tally.filesCopied;
    for (auto it = tally.failed.cbegin(); it != tally.failed.cend(); ++it)
        outcome.failedFiles.append({it.key(), it.value()});
    outcome.abandonedSources = tally.abandonedSources;
    if (control.window)
        QCoreApplication::postEvent(control.window, new WindowMessage(MSG_TASK_DONE));
    return outcome;
}

} // namespace quorvel
