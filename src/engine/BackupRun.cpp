#include "engine/BackupRun.h"

#include "catalogue/CatalogueCompaction.h"
#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "config/SourceList.h"
#include "catalogue/BackupPaths.h"
#include "engine/Notifier.h"
#include "engine/ProgressView.h"
#include "engine/Prompts.h"
#include "engine/TextForms.h"
#include "engine/WindowMessages.h"
#include "engine/WindowStacking.h"
#include "engine/WorkLog.h"
#include "platform/Clock.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/PathCodec.h"
#include "platform/Volumes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

// Closes a directory stream when the walk leaves its level.
class Directory {
public:
    explicit Directory(int fd) : dir_(fd >= 0 ? ::fdopendir(fd) : nullptr) {
        if (fd >= 0 && !dir_)
            ::close(fd);
    }
    ~Directory() {
        if (dir_)
            ::closedir(dir_);
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    explicit operator bool() const { return dir_ != nullptr; }
    int fd() const { return ::dirfd(dir_); }
    dirent* Next() { return ::readdir(dir_); }

private:
    DIR* dir_;
};

bool IsDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A sub-folder of an open folder, never through a symbolic link.
int OpenSubfolder(int parent, const char* name) {
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

qint64 KeyOf(const std::tm& t) {
    return ((((qint64(t.tm_year + 1900) * 100 + t.tm_mon + 1) * 100 + t.tm_mday) * 100 +
             t.tm_hour) *
                100 +
            t.tm_min) *
               100 +
           qMin(t.tm_sec, 59);
}

qint64 KeyOfFileTime(const struct timespec& time) {
    std::tm local{};
    const std::time_t seconds = time.tv_sec;
    if (!::localtime_r(&seconds, &local))
        return -1;
    return KeyOf(local);
}

// "yyyy-mm-dd hh:nn:ss" as its yyyymmddhhnnss number, -1 when it is not one.
qint64 KeyOfCatalogueText(const QString& text) {
    if (text.size() != 19)
        return -1;
    qint64 key = 0;
    for (int i = 0; i < 19; ++i) {
        if (i == 4 || i == 7 || i == 10 || i == 13 || i == 16)
            continue;
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        key = key * 10 + (c - u'0');
    }
    return key;
}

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

void PumpEvents(const BackupEnvironment& environment) {
    if (environment.pump)
        environment.pump();
    else
        QCoreApplication::processEvents();
}

void SleepFor(const BackupEnvironment& environment, int milliseconds) {
    if (environment.sleep)
        environment.sleep(milliseconds);
    else
        QThread::msleep(ulong(milliseconds));
}

} // namespace

TaskNumberCache& ProcessTaskNumberCache() {
    static TaskNumberCache cache;
    return cache;
}

BackupRun::BackupRun(BackupEnvironment& environment, const CopyControl& control,
                     CatalogueQuery& query, const QDateTime& start)
    : env_(environment), control_(control), query_(query), start_(start),
      targetVolume_(environment.volumes) {}

void BackupRun::Pump() {
    PumpEvents(env_);
}

void BackupRun::Sleep(int milliseconds) {
    SleepFor(env_, milliseconds);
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
        FailPass(QStringLiteral("目标文件夹未设置"), QStringLiteral("目标文件夹未设置!!!"));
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
            FailPass(QStringLiteral("未搜索到目标磁盘，无法备份"),
                     QStringLiteral("未搜索到目标磁盘，无法备份!!!"));
            env_.view.SetStatusText(QStringLiteral("本次备份失败！"));
            return false;
        }
        settings.asDestinationDirectory =
            RelocatePathToMount(settings.asDestinationDirectory, mount);
        WriteWorkLog(env_.view, QStringLiteral("搜索到目标磁盘，本次备份目标修改为:") +
                                    settings.asDestinationDirectory);
    }
    // From here on the pass works with the stored serial; the disk goes into
    // the register (a new one gets the next number).
    vol_ = SerialText(stored);
    const QString targetFolder = settings.asDestinationDirectory;
    if (!RegisterDisk(query_, vol_, start_, targetFolder, env_.volumes))
        return false;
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
        FailPass(QStringLiteral("源文件夹未设置或源文件夹无文件"),
                 QStringLiteral("源文件夹未设置或源文件夹无文件"));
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
    for (const SourceEntry& entry : entries) {
        if (!entry.enabled)
            continue;
        if (control_.Stopped())
            break;
        const QString sub = BackupDiskFolderOf(entry.path);
        WriteWorkLog(env_.view, QStringLiteral("备份目标：") + targetFolder + sub);
        pair_ = {entry.path, targetFolder};
        try {
            ScanFolder(entry.path, targetFolder + sub);
        } catch (const std::exception& error) {
            // This source is abandoned; the next one goes on.
            WriteDebugLog(QString::fromUtf8(error.what()));
        }
        if (result != PassResult::AllWell || control_.Stopped())
            break;
    }
    // Files that failed are tried again after a pause, as the strategy says.
    if (result == PassResult::AllWell && !control_.Stopped() && keepDelayFiles_)
        RetryFailedFiles(settings.strategy.delaySecond, settings.strategy.delayTimes);
    if (result == PassResult::AllWell)
        LogStamped(QStringLiteral("文件备份结束"));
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
    if (result == PassResult::TargetFull || result == PassResult::TargetUnavailable)
        result = AskForNewTarget(result == PassResult::TargetFull);
    backedUpTimes_.clear();
    delayFiles_.clear();
    return true;
}

void BackupRun::CountSourceFiles(const QString& folder, int& counter) {
    const int fd = ::open(EncodePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        CountFolder(fd, counter);
}

void BackupRun::CountFolder(int fd, int& counter) {
    Directory dir(fd);
    if (!dir)
        return;
    while (!control_.Stopped()) {
        const dirent* entry = dir.Next();
        if (!entry)
            break;
        if (IsDotEntry(entry->d_name))
            continue;
        unsigned type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dir.fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            const int sub = OpenSubfolder(dir.fd(), entry->d_name);
            if (sub >= 0)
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
    query_.Close();
    query_.SetSql(QStringLiteral(
        "SELECT TaskLog.SourDir+BackupLog.RelativePath+BackupLog.FileName AS FileName, "
        "BackupLog.FileTime FROM BackupLog INNER JOIN TaskLog ON BackupLog.TaskNumber = "
        "TaskLog.TaskNumber ORDER BY TaskLog.BackupTime DESC"));
    query_.Open();
    backedUpTimes_.reserve(query_.RecordCount());
    int rows = 0;
    // Newest task first: the first time seen for a path is its newest copy's.
    for (query_.First(); !query_.Eof(); query_.Next()) {
        const QString path = query_.FieldAsString(0);
        if (!backedUpTimes_.contains(path))
            backedUpTimes_.insert(path, KeyOfCatalogueText(query_.FieldAsString(1)));
        if (++rows % 32 == 0)
            env_.view.StepFileBar();
    }
    query_.Close();
}

bool BackupRun::NeedsBackup(qint64 writeKey, const QString& source, const QString& target) {
    const auto found = backedUpTimes_.constFind(source);
    if (found == backedUpTimes_.constEnd())
        return true;
    if (found.value() == writeKey)
        return false;
    env_.view.ShowProgressLine(QStringLiteral("文件已过期 ") + target);
    switch (RemoveFile(target)) {
    case RemoveResult::Removed:
        return true;
    case RemoveResult::DeleteFailed:
        env_.view.ShowProgressLine(QStringLiteral("删除 失败 ") + target);
        return false;
    case RemoveResult::AttributesFailed:
        env_.view.ShowProgressLine(QStringLiteral("修改属性 失败 ") + target);
        return false;
    }
    return false;
}

void BackupRun::ScanFolder(const QString& folder, const QString& targetParent) {
    if (*result_ != PassResult::AllWell)
        return;
    const QString name = LastComponent(folder);
    const QString folderTarget = name.isEmpty() ? targetParent : targetParent + name + '/';
    const int fd = ::open(EncodePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // A source folder that is not there adds nothing; one that cannot be
        // read is named.
        if (errno != ENOENT)
            WriteWorkLog(env_.view, QStringLiteral("读取 失败 ") + folder);
        return;
    }
    ScanDirectory(fd, folder, folderTarget);
}

void BackupRun::ScanDirectory(int fd, const QString& folder, const QString& folderTarget) {
    Directory dir(fd);
    if (!dir) {
        WriteWorkLog(env_.view, QStringLiteral("读取 失败 ") + folder);
        return;
    }
    bool targetMade = false;
    for (;;) {
        const dirent* entry = dir.Next();
        if (!entry)
            break;
        if (IsDotEntry(entry->d_name))
            continue;
        const QString entryName = DecodePath(QByteArray(entry->d_name));
        const QString source = JoinPath(folder, entryName);
        // Only what is not known to be a folder is looked at more closely.
        struct stat st {};
        const bool isFolder = entry->d_type == DT_DIR;
        if (!isFolder && ::fstatat(dir.fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            WriteWorkLog(env_.view, QStringLiteral("读取 失败 ") + source);
        } else if (isFolder || S_ISDIR(st.st_mode)) {
            const int sub = OpenSubfolder(dir.fd(), entry->d_name);
            if (sub >= 0)
                ScanDirectory(sub, source, folderTarget + entryName + '/');
            else
                WriteWorkLog(env_.view, QStringLiteral("读取 失败 ") + source);
        } else if (!S_ISREG(st.st_mode)) {
            // Links are never followed and special files never opened.
            WriteWorkLog(env_.view, QStringLiteral("跳过 ") + SpecialKind(st.st_mode) +
                                        QLatin1Char(' ') + source);
        } else {
            const QString target = folderTarget + entryName;
            env_.view.ShowFileName(source);
            if (NeedsBackup(KeyOfFileTime(st.st_mtim), source, target)) {
                const PassResult space = CheckTargetSpace(st.st_size, target);
                if (space == PassResult::TargetFull || space == PassResult::TargetUnavailable) {
                    *result_ = space;
                    return;
                }
                if (!targetMade) {
                    MakeFolders(folderTarget);
                    targetMade = true;
                }
                BackupOneFile(pair_, source, target, keepDelayFiles_ ? &delayFiles_ : nullptr);
            } else {
                env_.view.StepOverallProgress();
                Pump();
            }
        }
        if (*result_ != PassResult::AllWell || control_.Stopped())
            return;
    }
}

PassResult BackupRun::CheckTargetSpace(qint64 size, const QString& targetPath) {
    const qint64 reserve = CatalogueSpaceReserve();
    DiskSpace space = targetVolume_.SpaceOf(targetPath);
    if (space.total <= space.free) {
        if (DriveKindOfPath(targetPath, env_.volumes) != DriveKind::Remote)
            return PassResult::TargetUnavailable;
        env_.view.SetStatusText(QStringLiteral("正在检测网络连接！"));
        QElapsedTimer waited;
        waited.start();
        while (space.total <= space.free) {
            Pump();
            Sleep(200);
            space = targetVolume_.SpaceOf(targetPath);
            if (space.total > space.free)
                break;
            if (waited.elapsed() > 60000)
                return PassResult::TargetUnavailable;
        }
    }
    return size + reserve > space.free ? PassResult::TargetFull : PassResult::AllWell;
}

bool BackupRun::BackupOneFile(const FolderPair& pair, const QString& source, const QString& target,
                              QList<DelayFileType>* delayFiles) {
    RemoveFile(target);
    QString outcome;
    const bool copied = CopyFileWithProgress(source, target, control_, env_.pump);
    if (copied) {
        outcome = QStringLiteral("成功");
        RecordBackupFile(query_, ProcessTaskNumberCache(), pair, source, FileSize64(source),
                         FileWriteTime(source), start_, vol_);
    } else if (control_.Stopped()) {
        outcome = QStringLiteral("中止");
    } else {
        outcome = QStringLiteral("失败");
        if (delayFiles)
            delayFiles->append({source, target, pair.sourceFolder, pair.targetFolder});
    }
    const QString line = QStringLiteral("备份 ") + outcome + QLatin1Char(' ') + source;
    env_.view.ShowProgressLine(line);
    if (!copied) {
        WriteWorkLogFile(line);
        return false;
    }
    env_.view.StepOverallProgress();
    return true;
}

void BackupRun::RetryFailedFiles(int delaySecond, int delayTimes) {
    if (delayFiles_.isEmpty())
        return;
    LogStamped(QStringLiteral("处理未成功备份的文件"));
    for (int k = 1; k <= delayTimes; ++k) {
        for (int step = 0; step < delaySecond * 100 && !control_.Stopped(); ++step) {
            Sleep(10);
            Pump();
        }
        if (control_.Stopped())
            return;
        LogStamped(QStringLiteral("第%1次重试未成功备份的任务").arg(k));
        for (qsizetype i = 0; i < delayFiles_.size();) {
            const DelayFileType file = delayFiles_.at(i);
            if (BackupOneFile({file.SourceFolder, file.TargetFolder}, file.SourcePath,
                              file.TargetPath, nullptr))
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

PassResult BackupRun::AskForNewTarget(bool full) {
    // The full disk leaves with the newest catalogue.
    query_.Close();
    query_.SetConnectionString(QString());
    CompactCatalogue(env_.properties.asDestinationDirectory);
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

void RunBackupTask(BackupEnvironment& environment, const CopyControl& control,
                   const QDateTime& start) {
    int passes = 0;
    {
        CatalogueQuery query(CatalogueConnectionString());
        try {
            for (;;) {
                PassResult result = PassResult::AllWell;
                environment.view.ResetOverallProgress();
                BackupRun run(environment, control, query, start);
                if (!run.RunBackupPass(result))
                    break;
                ++passes;
                if (result != PassResult::NewPlace)
                    break;
                if (environment.saveSettings)
                    environment.saveSettings();
            }
        } catch (const std::exception& error) {
            // The task still ends in order; the reason goes to the logs.
            const QString message = error.what();
            WriteDebugLog(message);
            WriteWorkLog(environment.view, TimeStampedLine(environment.clock,
                                                           QStringLiteral("备份出错：") + message));
        }
        query.Close();
        query.Release();
    }
    if (passes > 0) {
        try {
            CompactCatalogue(environment.properties.asDestinationDirectory);
        } catch (const std::exception& error) {
            WriteDebugLog(QString::fromUtf8(error.what()));
        }
    }
    for (int step = 0; step < 50; ++step) { // half a second, the window kept alive
        SleepFor(environment, 10);
        PumpEvents(environment);
    }
    environment.view.EnableStopButton(false);
    if (passes > 0)
        ShowRunSummary(start, environment.view, environment.notifier);
    if (control.window)
        QCoreApplication::postEvent(control.window, new WindowMessage(MSG_TASK_DONE));
}

} // namespace quorvel
