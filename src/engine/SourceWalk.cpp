/*
 * Walks source folders entry by entry and copies each regular file whose catalogue record is
 * missing or out of date into a mirror of the folder tree on the target, passing each copy's row
 * to the record groups. ScanFolder starts one source folder, ScanDirectory lists its entries (from
 * prepared listings or in batches of lookups), TakeEntry sorts each entry into file, subfolder or
 * skipped special file, and BackUpEntry settles space and name before BackupOneFile copies. Once
 * end_ records a full or unmeasurable target, every later entry and ScanFolder call does nothing.
 * Failures that may pass later are kept in delayFiles_ for RetryFailedFiles, which reopens their
 * folders without making any.
 */
#include "engine/SourceWalk.h"

#include "catalogue/BackupPaths.h"
#include "config/BackupProperties.h"
#include "engine/BackupTask.h"
#include "engine/CopyDecision.h"
#include "engine/FileCopy.h"
#include "engine/FolderListings.h"
#include "engine/NewestByPath.h"
#include "engine/ProgressView.h"
#include "engine/RecordGroups.h"
#include "engine/TargetSpace.h"
#include "engine/TargetTree.h"
#include "engine/TaskTally.h"
#include "engine/TextForms.h"
#include "engine/VersionPruning.h"
#include "engine/WorkLog.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "platform/PathCodec.h"

#include <cerrno>
#include <optional>
#include <vector>

namespace quorvel {

namespace {

// Labels an entry that is neither a regular file nor a folder for the skip line in the log; a mode
// none of the four tests matches gets the generic label.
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
    // mid drops the folder text by its length, so path must begin with folder: "/t/a/b/f" below
    // "/t/" becomes "a/b/f", split into a, b and f. Empty components from doubled or trailing
    // separators are dropped.
    QStringList components = SplitPath(path.mid(folder.size()));
    components.removeAll(QString());
    return components;
}

// Where a mirror folder lies below the target folder.
QStringList PathBelowTarget(const MirrorFolder& folder) {
    // Recurses up the parent chain, so the outermost names come first: a folder {"x"} whose parent
    // has path {"a","b"} and no parent gives a, b, x.
    QStringList path = folder.parent ? PathBelowTarget(*folder.parent) : QStringList{};
    path.append(folder.path);
    return path;
}

// Copies that cannot succeed by trying again on this disk: the name belongs
// to another file there.
bool IsLasting(const CopyResult& result) {
    // A result like this keeps the file off the retry list in BackupOneFile.
    return result.outcome == CopyOutcome::TargetTaken || result.outcome == CopyOutcome::SourceGone;
}

const QString kNameRefused = QStringLiteral("目标磁盘不接受这个文件名");

} // namespace

SourceWalk::SourceWalk(BackupEnvironment& environment, const CopyControl& control, TargetTree& tree,
                       RecordGroups& records, TargetSpace& space, const NewestByPath& backedUpTimes,
                       TaskTally& tally, bool keepFailedFiles, SpaceMaker* spaceMaker)
    : env_(environment), control_(control), tree_(tree), records_(records), space_(space),
      spaceMaker_(spaceMaker), backedUpTimes_(backedUpTimes), tally_(tally),
      keepDelayFiles_(keepFailedFiles) {
    // The rules are looked up once for the target folder, and TargetSpace keeps them for the pass,
    // so the tree and the name checks in BackUpEntry use the same rules.
    tree_.SetNameRules(space_.RulesOf(env_.properties.asDestinationDirectory));
}

void SourceWalk::SourceGone(const QString& path) {
    tally_.Failed(path, QStringLiteral("扫描后已被删除"));
    WriteWorkLog(env_.view, QStringLiteral("读取 失败 ") + LogText(path) +
                                QStringLiteral("（扫描后已被删除）"));
}

void SourceWalk::NoteRoundedTime(const QString& path) {
    // Said once a task: the copies keep a rounded time, the rows the file's own.
    if (++tally_.roundedTimes == 1)
        WriteWorkLog(env_.view, QStringLiteral("备份磁盘的文件系统不能保存部分文件的准确修改时间"
                                               "（如 ") +
                                    LogText(path) +
                                    QStringLiteral("），磁盘上副本的时间已被舍入；备份记录保存的"
                                                   "是原文件的时间，恢复时以记录为准"));
}

// Without a space maker the file simply does not fit. Otherwise each round asks the space maker to
// free the shortfall measured now and then checks again. The loop ends when Check returns anything
// but Full, or when Free reports that nothing more could be freed. The before and after totals
// make the log line cover only what this call removed.
SpaceCheck SourceWalk::MakeRoom(qint64 size, const QString& target) {
    if (!spaceMaker_)
        return SpaceCheck::Full;
    const PruneResult before = spaceMaker_->Removed();
    SpaceCheck space = SpaceCheck::Full;
    // The copies already made must be recorded before their space is
    // counted on: the rows of older ones may then have become versions.
    records_.Flush();
    // For example, a 10 MB file with 4 MB free asks for 6 MB plus the catalogue's reserve.
    while (space == SpaceCheck::Full && spaceMaker_->Free(space_.Shortfall(size, target)))
        space = space_.Check(size, target);
    const PruneResult& after = spaceMaker_->Removed();
    if (after.count > before.count)
        WriteWorkLog(env_.view,
                     PruneLine({after.count - before.count, after.bytes - before.bytes}));
    return space;
}

void SourceWalk::ReadFailed(const QString& path) {
    // What is not backed up for having been unreadable.
    tally_.Failed(path, QStringLiteral("无法读取"));
    WriteWorkLog(env_.view, QStringLiteral("读取 失败 ") + LogText(path));
}

void SourceWalk::ScanFolder(const QString& folder, const QString& targetParent,
                            const FolderPair& pair) {
    // Once a file did not fit or the target could not be measured, the remaining source folders
    // are skipped whole.
    if (end_ != WalkEnd::Completed)
        return;
    // BackUpEntry reads pair_ for every file found below this folder, so it is set before the scan
    // starts.
    pair_ = pair;
    const QString name = LastComponent(folder);
    // "/home/u/docs" with targetParent "/t/" gives "/t/docs/". A folder with an empty last
    // component puts its entries directly in targetParent.
    const QString folderTarget =
        name.isEmpty() ? targetParent : targetParent + name + QLatin1Char('/');
    const Folder source = Folder::Open(folder);
    if (!source.IsOpen()) {
        // A source folder that is not there adds nothing; one that cannot be
        // read is named.
        if (source.Error() != ENOENT)
            ReadFailed(folder);
        return;
    }
    MirrorFolder mirror;
    // The mirror has no parent, so its path runs from the target folder, and TargetTree makes it
    // only when the first copy needs it.
    mirror.path = ComponentsBelow(folderTarget, env_.properties.asDestinationDirectory);
    mirror.source = &source;
    ScanDirectory(source, folder, mirror, folderTarget);
}

void SourceWalk::ScanDirectory(const Folder& source, const QString& folderPath,
                               MirrorFolder& mirror, const QString& mirrorPath) {
    // The folder's part of each entry's path as the catalogue holds it.
    const QByteArray folderKey = EncodePath(JoinPath(folderPath, QString()));
    QList<ListedEntry> listed;
    // An entry whose look-up found nothing gets no stat, so TakeEntry treats it as a failed
    // look-up.
    if (listings_ && listings_->Take(folderPath, listed)) {
        // Listed and looked up ahead, while the catalogue loaded.
        for (const ListedEntry& entry : std::as_const(listed)) {
            std::optional<struct stat> st;
            if (entry.found) {
                st.emplace();
                st->st_mode = entry.mode;
                st->st_size = entry.size;
                st->st_mtim = entry.mtime;
            }
            if (!TakeEntry(source, folderPath, folderKey, mirror, mirrorPath, entry.name,
                           entry.isFolder, st))
                return;
        }
        return;
    }
    FolderEntries entries(source);
    if (!entries.IsOpen()) {
        ReadFailed(folderPath);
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
        // The assignment makes more false once the folder is exhausted, which also ends the outer
        // loop after this last, partial batch.
        while (batch.size() < kLookupBatch && (more = entries.Next(next))) {
            // Only what is not known to be a folder is looked at more closely.
            if (next.type != DT_DIR)
                lookups.append(next.name);
            batch.append(std::move(next));
        }
        // One result per look-up, in order: looked advances only on non-folder entries, so
        // stats[looked] belongs to the matching entry of the batch.
        statter_.Stat(source, lookups, stats);
        qsizetype looked = 0;
        for (const FolderEntries::Entry& entry : std::as_const(batch)) {
            const bool isFolder = entry.type == DT_DIR;
            // Returning here also ends the enclosing walks, because the TakeEntry that recursed
            // into this folder then returns false.
            if (!TakeEntry(source, folderPath, folderKey, mirror, mirrorPath, entry.name, isFolder,
                           isFolder ? std::nullopt : stats[size_t(looked++)]))
                return;
        }
    }
}

bool SourceWalk::TakeEntry(const Folder& source, const QString& folderPath,
                           const QByteArray& folderKey, MirrorFolder& mirror,
                           const QString& mirrorPath, const QByteArray& name, bool isFolder,
                           const std::optional<struct stat>& st) {
    // Regular files take the fast path without turning their name into text; that text is built
    // only below, for everything else.
    if (!isFolder && st && S_ISREG(st->st_mode)) {
        BackUpEntry(source, folderPath, folderKey, name, *st, mirror, mirrorPath);
        return end_ == WalkEnd::Completed && !control_.Stopped();
    }
    const QString entryName = DecodePath(name);
    const QString sourcePath = JoinPath(folderPath, entryName);
    // The look-up failed: a second stat tells an entry removed since the listing (ENOENT) from one
    // that cannot be read.
    if (!isFolder && !st) {
        if (!source.Stat(name) && errno == ENOENT)
            SourceGone(sourcePath);
        else
            ReadFailed(sourcePath);
    } else if (isFolder || S_ISDIR(st->st_mode)) {
        const Folder sub = source.Child(name);
        if (sub.IsOpen()) {
            MirrorFolder child;
            child.parent = &mirror;
            child.path = QStringList{entryName};
            child.source = &sub;
            // sub and child live in this frame, so child.source points at an open folder only
            // while this call runs.
            ScanDirectory(sub, sourcePath, child, mirrorPath + entryName + QLatin1Char('/'));
        } else if (sub.Error() == ENOENT) {
            SourceGone(sourcePath);
        } else {
            ReadFailed(sourcePath);
        }
    } else {
        // Links are never followed and special files never opened.
        ++tally_.specialSkipped;
        WriteWorkLog(env_.view, QStringLiteral("跳过 ") + SpecialKind(st->st_mode) +
                                    QLatin1Char(' ') + LogText(sourcePath));
    }
    // False once the target is full or unavailable or the user stopped, which unwinds every
    // ScanDirectory loop above.
    return end_ == WalkEnd::Completed && !control_.Stopped();
}

void SourceWalk::BackUpEntry(const Folder& source, const QString& folderPath,
                             const QByteArray& folderKey, const QByteArray& name,
                             const struct stat& st, MirrorFolder& mirror,
                             const QString& mirrorPath) {
    // The key string is reused across files so that its room is not allocated again: e.g.
    // folderKey "/src/a/" plus name "f.txt".
    recordKey_.assign(folderKey.constData(), std::size_t(folderKey.size()))
        .append(name.constData(), std::size_t(name.size()));
    // The stat is compared with the newest backed-up time recorded for exactly these bytes.
    const RecordState state = RecordStateOf(
        backedUpTimes_, st, QByteArrayView(recordKey_.data(), qsizetype(recordKey_.size())));
    if (state == RecordState::Current) {
        env_.view.StepOverallProgress();
        // Thousands of files a second go by unchanged: the window gets its
        // turn every few milliseconds, not after each of them, and is shown
        // the file at hand then.
        if (!sincePump_.isValid() || (++unchangedSinceLook_ % kFilesBetweenLooks == 0 &&
                                      sincePump_.elapsed() >= kPumpMilliseconds)) {
            env_.view.ShowFileName(JoinPath(folderPath, DecodePath(name)));
            PumpEvents(env_.pump);
            sincePump_.start();
        }
        return;
    }
    const QString entryName = DecodePath(name);
    const QString sourcePath = JoinPath(folderPath, entryName);
    env_.view.ShowFileName(sourcePath);
    const QString target = mirrorPath + entryName;
    // The copy replaces the out-of-date one in one step once it is complete.
    if (state == RecordState::OutOfDate)
        env_.view.ShowProgressLine(QStringLiteral("文件已过期 ") + LogText(target));
    // Check may answer from its estimate; only a Full answer costs a fresh measurement through
    // MakeRoom.
    SpaceCheck space = space_.Check(st.st_size, target);
    if (space == SpaceCheck::Full)
        space = MakeRoom(st.st_size, target);
    // Still full after making room, or unmeasurable: end_ stops the whole walk, not just this
    // file.
    if (space == SpaceCheck::Full || space == SpaceCheck::Unavailable) {
        end_ = space == SpaceCheck::Full ? WalkEnd::TargetFull : WalkEnd::TargetUnavailable;
        return;
    }
    if (space == SpaceCheck::NeverFits) {
        // No disk of this size can ever hold it: it fails here, the walk goes on.
        ReportFailure(tally_, env_.view, sourcePath, QStringLiteral("失败"),
                      QStringLiteral("文件比整个备份磁盘还大，无法备份到这种大小的磁盘"));
        return;
    }
    if (space == SpaceCheck::TooLargeForFileSystem) {
        // Neither can any disk of this filesystem: it fails at once, the walk goes on.
        ReportFailure(tally_, env_.view, sourcePath, QStringLiteral("失败"),
                      QStringLiteral("文件超过备份磁盘的文件系统能保存的最大文件"
                                     "（FAT 文件系统的单个文件必须小于 4 GB），"
                                     "无法备份到这个磁盘"));
        return;
    }
    // Checked on the raw name bytes before anything is made on the target; this failure never
    // reaches the retry list.
    if (!space_.RulesOf(target).AcceptsName(name)) {
        ReportFailure(tally_, env_.view, sourcePath, QStringLiteral("失败"), kNameRefused);
        return;
    }
    // The list is passed only when failures are to be retried; the result is not needed here
    // because failures are reported inside.
    BackupOneFile(pair_, SourceFile{source, name, sourcePath}, mirror, name, target,
                  keepDelayFiles_ ? &delayFiles_ : nullptr);
}

bool SourceWalk::BackupOneFile(const FolderPair& pair, const SourceFile& source,
                               MirrorFolder& mirror, const QByteArray& targetName,
                               const QString& targetPath, QList<DelayFileType>* delayFiles) {
    CopyResult result;
    // A mirror folder that cannot be made becomes a failed copy result, so a single path below
    // reports both kinds of failure; a taken name counts as lasting.
    if (!tree_.Open(mirror)) {
        result.outcome = mirror.taken ? CopyOutcome::TargetTaken : CopyOutcome::Failed;
        result.error = mirror.error;
    } else {
        CopyOptions options;
        options.replace = ReplaceRule::OwnCopy;
        options.deferReplacement = true;
        // On a filesystem that holds names exactly, the copy can ask the disk directly; otherwise
        // it checks against the names read from the folder, which copies keep up to date.
        if (mirror.namesExact)
            options.targetNamesExact = true;
        else
            options.targetNames = &mirror.names;
        options.temporaryFolder = &tree_.Temporaries();
        options.renameKeepsTimes = space_.RulesOf(targetPath).renameKeepsTimes;
        options.digest = true; // of the very bytes written, for the checks to come
        // Always returns true, so a copy is halted only through control_.
        options.progress = [this](qint64 done, qint64 size) {
            env_.view.ShowCopyProgress(done, size);
            return true;
        };
        result = CopyWithProgress(source.folder, source.name, mirror.folder, targetName, control_,
                                  env_.pump, options);
    }
    if (result.outcome == CopyOutcome::Copied) {
        env_.view.ShowProgressLine(QStringLiteral("备份 成功 ") + LogText(source.path));
        if (!space_.RulesOf(targetPath).KeepsTime(result.mtime.tv_sec))
            NoteRoundedTime(source.path);
        // What is recorded is the size and time the copied bytes belong to.
        PendingRecord record;
        record.pair = pair;
        record.sourcePath = source.path;
        record.size = result.size;
        // The text keeps whole seconds of local time; writeTimeNs keeps the full precision of the
        // copy's time.
        record.writeTime = CatalogueTimeTextOfKey(LocalTimeKey(result.mtime.tv_sec));
        record.writeTimeNs = NanosecondsOf(result.mtime.tv_sec, result.mtime.tv_nsec);
        record.digest = result.digest;
        // When the copy was left under a temporary name, the record also carries the mirror
        // folder's place below the target, the final name and the time.
        if (!result.temporaryName.isEmpty()) {
            record.folderBelowTarget = PathBelowTarget(mirror);
            record.temporaryName = result.temporaryName;
            record.name = targetName;
            record.mtime = result.mtime;
        }
        records_.Add(record);
        env_.view.StepOverallProgress();
        records_.FlushWhenDue();
        return true;
    }
    // A stop seen after a failed copy is reported as aborted, not as a failure, and is not kept
    // for retry.
    if (result.outcome == CopyOutcome::Stopped || control_.Stopped()) {
        ReportFailure(tally_, env_.view, source.path, QStringLiteral("中止"), QString());
        return false;
    }
    // Precedence: a refused name, then a case-only clash, then a folder that could not be made,
    // else the copy's own reason.
    QString reason = CopyFailureReason(result);
    if (mirror.nameRefused)
        reason = kNameRefused;
    else if (mirror.taken)
        reason = QStringLiteral("目标磁盘不区分字母大小写，已有一个只差大小写的同名文件夹"
                                "属于另一个源文件夹");
    else if (!tree_.Root().IsOpen() || !mirror.folder.IsOpen())
        reason = QStringLiteral("备份磁盘上的文件夹无法建立：") + reason;
    ReportFailure(tally_, env_.view, source.path, QStringLiteral("失败"), reason);
    // Retries pass no list, so a file that fails again is not appended a second time.
    if (delayFiles && !IsLasting(result) && !mirror.nameRefused)
        delayFiles->append({source.path, targetPath, pair.sourceFolder, pair.targetFolder});
    return false;
}

// Each round records what was copied, waits delaySecond seconds in 10 ms sleeps while pumping
// events (3 seconds makes 300 steps), then tries every kept file once. Files that copy leave the
// list; the rounds end after delayTimes, on a stop, or when the list is empty.
void SourceWalk::RetryFailedFiles(int delaySecond, int delayTimes) {
    if (delayFiles_.isEmpty())
        return;
    WriteWorkLog(env_.view, TimeStampedLine(env_.clock, QStringLiteral("处理未成功备份的文件")));
    for (int k = 1; k <= delayTimes; ++k) {
        records_.Flush();
        for (int step = 0; step < delaySecond * 100 && !control_.Stopped(); ++step) {
            SleepFor(env_.sleep, 10);
            PumpEvents(env_.pump);
        }
        if (control_.Stopped())
            return;
        WriteWorkLog(
            env_.view,
            TimeStampedLine(env_.clock, QStringLiteral("第%1次重试未成功备份的任务").arg(k)));
        for (qsizetype i = 0; i < delayFiles_.size();) {
            const DelayFileType file = delayFiles_.at(i);
            // The folders are opened again from the source and target folders
            // down, one step at a time; no folder is made now.
            const QStringList sourceParts = ComponentsBelow(file.SourcePath, file.SourceFolder);
            const QStringList targetParts = ComponentsBelow(file.TargetPath, file.TargetFolder);
            // For example, SourcePath "/s/a/b.txt" below "/s/" gives the parts a and b.txt: folder
            // a and name b.txt.
            const Folder sourceRoot = Folder::Open(file.SourceFolder);
            const Folder source =
                sourceRoot.Descend(sourceParts.mid(0, sourceParts.size() - 1), false);
            MirrorFolder mirror;
            mirror.path = targetParts.mid(0, targetParts.size() - 1);
            const QByteArray sourceName = EncodePath(sourceParts.value(sourceParts.size() - 1));
            const QByteArray targetName = EncodePath(targetParts.value(targetParts.size() - 1));
            // false: nothing is made, and tried keeps TargetTree::Open from making it later, so a
            // target folder gone since the walk makes the copy fail again.
            mirror.folder = tree_.Root().Descend(mirror.path, false);
            mirror.tried = true;
            mirror.error = mirror.folder.Error();
            // namesExact stays false, so the copy checks names against this set read from the
            // disk.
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

} // namespace quorvel
