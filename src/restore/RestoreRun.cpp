#include "restore/RestoreRun.h"

#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueTime.h"
#include "engine/FolderChoice.h"
#include "engine/ProgressView.h"
#include "engine/Prompts.h"
#include "engine/TextForms.h"
#include "platform/CopyFileAt.h"
#include "platform/FileSystem.h"
#include "platform/PathCodec.h"
#include "platform/Volumes.h"
#include "restore/RestorePaths.h"
#include "restore/RestorePlan.h"

#include <cerrno>
#include <future>
#include <sys/stat.h>

namespace quorvel {

namespace {

const QChar kSeparator = QLatin1Char('/');

// A folder the user (or the backup set) named, opened as named: links within
// its existing part are followed, as the backup followed them. A missing
// part is made one folder at a time, never through a link.
Folder OpenNamedFolder(const QString& path) {
    Folder folder = Folder::Open(path);
    if (folder.IsOpen() || folder.Error() != ENOENT || !path.startsWith(kSeparator))
        return folder;
    const QStringList parts = path.split(kSeparator, Qt::SkipEmptyParts);
    for (qsizetype kept = parts.size() - 1; kept >= 0; --kept) {
        const Folder existing = Folder::Open(kSeparator + parts.mid(0, kept).join(kSeparator));
        if (existing.IsOpen())
            return existing.Descend(parts.mid(kept), true);
        if (existing.Error() != ENOENT)
            return Folder::Open(path);
    }
    return folder;
}

// Why the copy on the backup disk cannot be read, or the empty text when it
// is a regular file that can be opened.
QString CopyOnDiskFault(const Folder& source, const QByteArray& name) {
    if (!source.IsOpen()) {
        switch (source.Error()) {
        case ENOENT:
            return QStringLiteral("副本不存在");
        case ELOOP:
        case ENOTDIR:
            return QStringLiteral("备份磁盘上的路径中有符号链接或不是文件夹的项目");
        default:
            return QStringLiteral("副本无法读取：") + SystemErrorText(source.Error());
        }
    }
    errno = 0;
    const std::optional<struct stat> st = source.Stat(name);
    if (!st)
        return errno == ENOENT || errno == 0
                   ? QStringLiteral("副本不存在")
                   : QStringLiteral("副本无法读取：") + SystemErrorText(errno);
    if (S_ISLNK(st->st_mode))
        return QStringLiteral("备份磁盘上的副本是符号链接");
    if (!S_ISREG(st->st_mode))
        return QStringLiteral("备份磁盘上的副本不是普通文件");
    return {};
}

// Why a copy back from the disk did not succeed.
QString RestoreFailureReason(const CopyResult& result) {
    switch (result.outcome) {
    case CopyOutcome::Stopped:
        return {}; // the line says it: "文件恢复失败,用户中止"
    case CopyOutcome::SourceChanged:
        return QStringLiteral("副本在恢复过程中被修改");
    case CopyOutcome::SourceNotRegular:
        return result.error == ELOOP ? QStringLiteral("备份磁盘上的副本是符号链接")
                                     : QStringLiteral("备份磁盘上的副本不是普通文件");
    default:
        return CopyFailureReason(result);
    }
}

} // namespace

QStringList RestoreSummaryLines(const RevertFileInfo& info) {
    QStringList lines{QStringLiteral("本次恢复成功 ") + QString::number(info.RestoredCount) +
                          QStringLiteral(" 个文件"),
                      QStringLiteral("恢复文件的总长度为 ") + SizeText(qint64(info.RestoredBytes))};
    auto list = [&](const QString& heading, const QStringList& paths, const QStringList& reasons) {
        if (paths.isEmpty())
            return;
        lines.append(QString(26, QLatin1Char('-')));
        lines.append(heading);
        for (qsizetype i = 0; i < paths.size(); ++i) {
            lines.append(QStringLiteral("  ") + LogText(paths[i]));
            if (i < reasons.size() && !reasons[i].isEmpty())
                lines.append(QStringLiteral("    原因：") + LogText(reasons[i]));
        }
    };
    if (!info.FlushError.isEmpty())
        lines.append(QStringLiteral("恢复的文件未能全部写入磁盘：") + info.FlushError);
    if (info.UnreadCount > 0)
        lines.append(QStringLiteral("另有 %1 个文件未能恢复：").arg(info.UnreadCount) +
                     info.UnreadReason);
    list(QStringLiteral("未能恢复的有下列文件:"), info.FailedFiles, info.FailedReasons);
    list(QStringLiteral("取消恢复的有下列文件:"), info.CancelledFiles, {});
    return lines;
}

// Where one file goes.
struct RestoreRun::Target {
    enum class Kind {
        Write,   // to base + folders + name
        LeftOut, // by the user's choice
        Refused, // a path that cannot be restored safely
    };
    Kind kind = Kind::Refused;
    QString path;        // the target path as the user sees it
    QString base;        // opened as named
    QStringList folders; // below base, one folder at a time, never through a link
    QString name;
};

RestoreRun::RestoreRun(RestoreEnvironment& environment, RestorePlace place, const QString& folder)
    : env_(environment), place_(place),
      folder_(folder), control_{environment.window, &environment.stop} {}

void RestoreRun::Pump() {
    PumpEvents(env_.pump);
}

const RevertFileInfo& RestoreRun::RunRestore(RestoreQueue& queue) {
    int total = 0;
    for (const RevertInfoReady& entry : queue)
        total += int(entry.FileCount());
    env_.view.ResetOverallProgress();
    env_.view.SetOverallMaximum(total);
    env_.stop = false;
    env_.view.EnableStopButton(true);
    info_ = RevertFileInfo{};

    while (!queue.isEmpty()) {
        RevertInfoReady entry = queue.first();
        if (FindDisk(entry))
            RestoreDiskFiles(entry);
        queue.removeFirst();
        if (env_.stop)
            break;
    }

    // Done means on the disk: every filesystem written to is flushed first.
    for (const auto& [device, folder] : written_) {
        if (!folder.SyncFilesystem()) {
            info_.FlushError = SystemErrorText(errno);
            env_.view.ShowProgressLine(QStringLiteral("恢复的文件未能全部写入磁盘：") +
                                       info_.FlushError);
        }
    }
    written_.clear();
    if (catalogue_) {
        catalogue_->Release();
        catalogue_.reset();
    }

    if (env_.showSummaryView)
        env_.showSummaryView();
    SleepFor(env_.sleep, 50);
    Pump();
    return info_;
}

QString InsertDiskText(const RevertInfoReady& entry) {
    return entry.DiskNumber >= 1
               ? QStringLiteral("请插入编号为") + DiskNumberText(entry.DiskNumber) +
                     QStringLiteral("的磁盘")
               : QStringLiteral("请插入磁盘序列号为 ") + SerialDisplayText(entry.VolumeSerial) +
                     QStringLiteral(" 的磁盘");
}

bool RestoreRun::FindDisk(RevertInfoReady& entry) {
    // A disk found when the files were chosen may have left its place since,
    // and another disk may be mounted there now: it is looked for again.
    if (!entry.DriveLetter.isEmpty() &&
        VolumeSerialOfRoot(entry.DriveLetter, env_.volumes) != entry.VolumeSerial)
        entry.DriveLetter.clear();
    while (entry.DriveLetter.isEmpty()) {
        entry.DriveLetter = FindDriveBySerial(entry.VolumeSerial, env_.volumes);
        if (!entry.DriveLetter.isEmpty())
            break;
        const PromptButton answer =
            env_.prompts.ShowMessage({QStringLiteral("提示"), InsertDiskText(entry),
                                      PromptIcon::Question, Retry | Cancel, Retry, true});
        if (answer != Retry)
            return false;
    }
    return true;
}

const Folder& RestoreRun::TargetFolder(const QString& base, const QStringList& folders,
                                       bool& made) {
    made = false;
    if (!targetBaseFolder_ || base != targetBase_) {
        targetFolderCache_.Clear();
        targetBase_ = base;
        targetBaseFolder_ = OpenNamedFolder(base);
    }
    if (!targetBaseFolder_->IsOpen()) {
        // Not kept: the next file tries again, as the user may have mended it.
        targetBase_.clear();
        return *targetBaseFolder_;
    }
    return targetFolderCache_.Reach(*targetBaseFolder_, folders, true, &made);
}

void RestoreRun::RestoreFiles(const QList<RestoreFile>& files, const Folder& disk,
                              const QString& mountPoint) {
    for (const RestoreFile& file : files) {
        RestoreOneFile(file, disk, mountPoint);
        Pump();
        if (env_.stop)
            return;
    }
}

void RestoreRun::RestoreDiskFiles(const RevertInfoReady& entry) {
    diskFolders_.clear();
    diskFolderCache_.Clear();
    mounts_.reset(); // read again for each disk
    const Folder disk = Folder::Open(entry.DriveLetter);
    RestoreFiles(entry.Files, disk, entry.DriveLetter);
    if (entry.Planned.isEmpty() || env_.stop)
        return;
    if (!catalogue_)
        catalogue_ = std::make_unique<CatalogueQuery>(env_.catalogue);
    // The next batch is read on a thread of its own while one is restored;
    // the catalogue is only ever used by one of them at a time.
    auto read = [this, &entry](qsizetype at) {
        return std::async(std::launch::async, [query = catalogue_.get(), &entry, at] {
            return ReadPlannedBatch(*query, entry.Planned, at);
        });
    };
    std::future<std::optional<QList<RestoreFile>>> next = read(0);
    for (qsizetype at = 0; at < entry.Planned.size(); at += kPlannedBatch) {
        const std::optional<QList<RestoreFile>> files = next.get();
        const qsizetype planned = qMin(kPlannedBatch, entry.Planned.size() - at);
        if (!files) {
            Unread(entry.Planned.size() - at, QStringLiteral("备份记录无法读取"));
            return;
        }
        if (at + kPlannedBatch < entry.Planned.size())
            next = read(at + kPlannedBatch);
        if (files->size() < planned)
            Unread(planned - files->size(), QStringLiteral("备份记录已被删除"));
        RestoreFiles(*files, disk, entry.DriveLetter);
        if (env_.stop)
            return; // a read still under way is awaited by the future
    }
}

void RestoreRun::Unread(qsizetype count, const QString& reason) {
    info_.UnreadCount += int(count);
    info_.UnreadReason = reason;
    env_.view.ShowProgressLine(QStringLiteral("%1 个文件未能恢复：").arg(count) + reason);
}

void RestoreRun::ChooseNewPlace() {
    QString folder;
    const QString caption = QStringLiteral("请选择恢复文件夹:");
    const bool chosen = env_.stacking ? ChooseFolder(env_.prompts, *env_.stacking, caption, folder)
                                      : PickFolder(env_.prompts, caption, folder);
    info_.NewPlace = chosen ? folder : QString();
}

RestoreRun::Target RestoreRun::PlanTarget(const RestoreFile& file) {
    Target target;
    auto underFolder = [&](const QString& base, const QStringList& parts) {
        target.kind = Target::Kind::Write;
        target.base = base;
        target.folders = QStringList{QStringLiteral("Disk") + parts.first().left(1)} +
                         parts.mid(1, parts.size() - 2);
        target.name = parts.last();
    };

    if (place_ == RestorePlace::ChosenFolder) {
        // Every file stays below the chosen folder, whatever its path says.
        const QString base = folder_.isEmpty() ? folder_ : WithTrailingSlash(folder_);
        target.path = RestoreTargetPath(base, file.SourcePath);
        const std::optional<QStringList> parts = RestorableComponents(file.SourcePath, false);
        if (parts && base.startsWith(kSeparator))
            underFolder(base, *parts);
        return target;
    }

    const std::optional<QStringList> parts = RestorableComponents(file.SourcePath, true);
    if (!parts) {
        target.path = file.SourcePath;
        return target;
    }
    if (!mounts_)
        mounts_ = env_.volumes.Mounts();
    if (PathVolumePresent(file.SourcePath, *mounts_)) {
        target.kind = Target::Kind::Write;
        target.path = file.SourcePath;
        target.name = parts->last();
        // The way starts at the backup's source folder, taken as named like
        // the backup took it; below it nothing is followed. A source folder
        // that does not lead to the file gives way to the path's first folder.
        const QStringList below = parts->mid(1, parts->size() - 2);
        const QStringList source = file.SourceFolder.split(kSeparator, Qt::SkipEmptyParts);
        if (file.SourceFolder.startsWith(kSeparator) && source.size() <= below.size() &&
            below.mid(0, source.size()) == source) {
            target.base = kSeparator + source.join(kSeparator);
            target.folders = below.mid(source.size());
        } else if (below.isEmpty()) {
            target.base = kSeparator;
        } else {
            target.base = kSeparator + below.first();
            target.folders = below.mid(1);
        }
        return target;
    }
    // The drive of the source is not there: a new place, asked once a run.
    target.kind = Target::Kind::LeftOut;
    if (info_.NoNewPlace)
        return target;
    if (info_.NewPlace.isEmpty()) {
        if (env_.prompts.AskYesNo(QStringLiteral("源位置不存在") + QChar(u'\a') +
                                  QStringLiteral("\n是否选择新的恢复位置?")))
            ChooseNewPlace();
        if (info_.NewPlace.isEmpty()) {
            info_.NoNewPlace = true;
            return target;
        }
    }
    target.path = RestoreTargetPath(info_.NewPlace, file.SourcePath);
    underFolder(info_.NewPlace, *parts);
    return target;
}

QStringList RestoreRun::DiskComponents(const QString& destDir, const QString& mountPoint) {
    const auto cached = diskFolders_.constFind(destDir);
    if (cached != diskFolders_.cend())
        return *cached;
    const QStringList components = FoldersBelowMount(destDir, mountPoint);
    diskFolders_.insert(destDir, components);
    return components;
}

void RestoreRun::Failed(const QString& target, const QString& reason) {
    env_.view.ShowProgressLine(
        (env_.stop ? QStringLiteral("文件恢复失败,用户中止 ") : QStringLiteral("文件恢复失败 ")) +
        LogText(target));
    if (!reason.isEmpty())
        env_.view.ShowProgressLine(QStringLiteral("    原因：") + LogText(reason));
    info_.FailedFiles.append(target);
    info_.FailedReasons.append(reason);
}

void RestoreRun::LeftOut(const QString& shown, const QString& source) {
    env_.view.ShowProgressLine(QStringLiteral("放弃恢复文件 ") + LogText(shown));
    info_.CancelledFiles.append(source);
}

void RestoreRun::RestoreOneFile(const RestoreFile& file, const Folder& disk,
                                const QString& mountPoint) {
    env_.view.ResetFileBar();
    const Target target = PlanTarget(file);
    env_.view.ShowFileName(target.kind == Target::Kind::LeftOut ? QString() : target.path);
    if (target.kind == Target::Kind::LeftOut) {
        LeftOut(file.SourcePath, file.SourcePath);
        return;
    }
    if (target.kind == Target::Kind::Refused) {
        Failed(target.path, target.base.isEmpty() && place_ == RestorePlace::ChosenFolder &&
                                    !folder_.startsWith(kSeparator)
                                ? QStringLiteral("恢复位置不是绝对路径")
                                : QStringLiteral("备份记录中的路径不能安全恢复"));
        return;
    }

    // The target's folder, made where missing; then the question about a
    // file already there.
    bool made = false;
    const Folder& folder = TargetFolder(target.base, target.folders, made);
    const QByteArray name = EncodePath(target.name);
    bool replace = false;
    // In a folder this run made, nothing stands but what the run put there:
    // no look is needed (the rename that refuses to replace tells otherwise).
    if (folder.IsOpen() && !made && folder.Stat(name)) {
        if (info_.OverwriteAll) {
            replace = true;
        } else if (info_.SkipAll) {
            LeftOut(target.path, file.SourcePath);
            return;
        } else {
            switch (env_.prompts.AskYesOrNo(QStringLiteral("提示"),
                                            LogText(target.path) +
                                                QStringLiteral(" 已存在!是否覆盖?"))) {
            case YesToAll:
                info_.OverwriteAll = true;
                replace = true;
                break;
            case Yes:
                replace = true;
                break;
            case NoToAll:
                info_.SkipAll = true;
                LeftOut(target.path, file.SourcePath);
                return;
            default: // No, or the question dismissed
                LeftOut(target.path, file.SourcePath);
                return;
            }
        }
    }

    // The copy on the backup disk, reached from its mount point one folder at
    // a time.
    const QString destDir = file.StoredPath.startsWith(file.DestDir)
                                ? file.DestDir
                                : file.StoredPath.left(file.StoredPath.lastIndexOf(kSeparator) + 1);
    QStringList sourceParts =
        DiskComponents(destDir, mountPoint) +
        file.StoredPath.mid(destDir.size()).split(kSeparator, Qt::SkipEmptyParts);
    const QByteArray sourceName =
        EncodePath(sourceParts.isEmpty() ? QString() : sourceParts.takeLast());
    const Folder& source = diskFolderCache_.Reach(disk, sourceParts, false);

    // Why it cannot be restored, found before anything is written. A copy
    // that is missing or no regular file shows when it is opened.
    QString fault;
    if (!folder.IsOpen())
        fault = QStringLiteral("恢复位置不能使用：") + SystemErrorText(folder.Error());
    else if (sourceName.isEmpty())
        fault = QStringLiteral("副本不存在");
    else if (!source.IsOpen())
        fault = CopyOnDiskFault(source, sourceName);
    if (!fault.isEmpty()) {
        Failed(target.path, fault);
        return;
    }

    qint64 foundSize = -1;
    CopyOptions options;
    // An existing target (after the question) is replaced in one step, only
    // once its replacement is complete and on the disk.
    options.replace = replace ? ReplaceRule::OwnCopy : ReplaceRule::Never;
    options.targetSeenFree = !replace;
    // The bytes read are compared with the copy's digest before they take
    // the name; a damaged copy leaves nothing under it.
    options.expectedDigest = file.Digest;
    options.progress = [&](qint64 done, qint64 total) {
        if (done == 0 && total != file.Size) {
            foundSize = total;
            return false;
        }
        env_.view.ShowCopyProgress(done, total);
        return true;
    };
    const CopyResult result =
        CopyWithProgress(source, sourceName, folder, name, control_, env_.pump, options);
    if (result.outcome != CopyOutcome::Copied) {
        if (foundSize >= 0) {
            const QString reason =
                QStringLiteral("副本大小与记录不符（记录 %1 字节，实际 %2 字节）")
                    .arg(file.Size)
                    .arg(foundSize);
            env_.view.ShowProgressLine(QStringLiteral("文件恢复失败 ") + LogText(target.path));
            env_.view.ShowProgressLine(QStringLiteral("    原因：") + reason);
            info_.FailedFiles.append(target.path);
            info_.FailedReasons.append(reason);
        } else {
            // A copy that could not be opened is looked at to tell why.
            QString reason;
            if (result.outcome == CopyOutcome::Failed || result.outcome == CopyOutcome::SourceGone)
                reason = CopyOnDiskFault(source, sourceName);
            Failed(target.path, reason.isEmpty() ? RestoreFailureReason(result) : reason);
        }
        return;
    }
    // The restored file gets the time recorded with its copy: a backup disk
    // may have rounded the copy's own (FAT keeps even seconds, no year
    // before 1980). Nanoseconds the copy kept stay when the seconds agree.
    const QDateTime recorded = ParseCatalogueTime(file.FileTime);
    if (recorded.isValid() && recorded.toSecsSinceEpoch() != result.mtime.tv_sec)
        (void)SetWriteTime(folder, name, {std::time_t(recorded.toSecsSinceEpoch()), 0});
    env_.view.StepOverallProgress();
    env_.view.ShowProgressLine(QStringLiteral("成功恢复文件 ") + LogText(target.path));
    ++info_.RestoredCount;
    const dev_t device = folder.Device();
    if (written_.find(device) == written_.end())
        written_.emplace(device, folder.Descend({}, false));
    // The bytes copied, checked against the source's size as they were read.
    info_.RestoredBytes += quint64(result.size);
}

RevertFileInfo RunRestore(RestoreEnvironment& environment, RestoreQueue& queue, RestorePlace place,
                          const QString& folder) {
    RestoreRun run(environment, place, folder);
    return run.RunRestore(queue);
}

} // namespace quorvel
