/*
 * Builds test files and a bench around the real backup engine. The free functions write and list
 * files by raw bytes, so names that are not UTF-8 survive. BackupBench prepares a catalogue and a
 * temporary source tree. A test calls Target to store the settings, then Run to start one task,
 * and reads the results through Rows, Mirror and WorkLog.
 */
#include "BackupBench.h"

#include "CatalogueFixture.h"
#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueStore.h"
#include "config/SettingsStore.h"
#include "engine/BackupRecords.h"
#include "platform/PathCodec.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QDirIterator>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::test {

void WriteFile(const QString& path, qint64 size, char seed) {
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    QByteArray bytes(size, Qt::Uninitialized);
    // The pattern wraps every 256 bytes: with seed 0, byte 40 is 280, which is stored as 24.
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    WriteAll(path, bytes);
}

void WriteFileBytes(const QByteArray& path, const QByteArray& content) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (::write(fd, content.constData(), size_t(content.size())) != content.size()) {
        // the test then finds the file short
    }
    ::close(fd);
}

void SetMtime(const QString& path, const QDateTime& time) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time.toSecsSinceEpoch();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, EncodePath(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

QStringList FilesBelow(const QString& root) {
    // Walked by bytes: QDirIterator would mangle names that are not UTF-8.
    QStringList files;
    // This is a std::function rather than a plain lambda so the walk can call itself for each
    // subfolder.
    std::function<void(const QByteArray&, const QString&)> walk = [&](const QByteArray& dir,
                                                                      const QString& prefix) {
        DIR* d = ::opendir(dir.constData());
        if (!d)
            return;
        while (const dirent* e = ::readdir(d)) {
            const QByteArray name(e->d_name);
            if (name == "." || name == "..")
                continue;
            struct stat st {};
            // lstat is used, not stat, so a link reports as a link: it is neither descended into
            // nor listed. An entry that lstat cannot read is skipped.
            if (::lstat((dir + '/' + name).constData(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode))
                walk(dir + '/' + name, prefix + DecodePath(name) + '/');
            else if (S_ISREG(st.st_mode))
                files.append(prefix + DecodePath(name));
        }
        ::closedir(d);
    };
    QByteArray start = EncodePath(root);
    // Trailing slashes are dropped, but a lone "/" is kept, so "/tmp/x//" walks "/tmp/x".
    while (start.size() > 1 && start.endsWith('/'))
        start.chop(1);
    walk(start, QString());
    files.sort();
    return files;
}

BackupBench::BackupBench()
    : properties(DefaultBackupProperties()),
      environment{
          {view, prompts, SystemVolumes(), nullptr, {}, {}}, properties, notifier, clock, {}} {
    RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
    PrepareCatalogue();
    source = sourceDir.path() + "/src";
    QDir().mkpath(source);
    // onPump is read on every call, so a test may set it after the bench is built.
    environment.pump = [this] {
        if (onPump)
            onPump();
    };
    environment.sleep = [](int ms) { QThread::msleep(ulong(ms)); };
    environment.saveSettings = [this] { SaveSettings(properties); };
    // Reset to a default TaskNumberCache so nothing from an earlier bench in the same process
    // carries over.
    ProcessTaskNumberCache() = TaskNumberCache{};
}

void BackupBench::Target(const QString& targetFolder) {
    // For example, source "/tmp/abc/src" is stored as ">/tmp/abc/src|".
    properties.asSourceDirectory = ">" + source + "|";
    properties.asDestinationDirectory = targetFolder;
    properties.DestinationSerialNumber = qint32(VolumeSerialOfPath(targetFolder));
    SaveSettings(properties);
}

QDateTime BackupBench::Run(int secondsLater) {
    const QDateTime start = QDateTime::currentDateTime().addSecs(secondsLater);
    // The round trip through seconds drops the milliseconds: 12:00:00.750 with secondsLater 5
    // gives 12:00:05, and that value is also what Run returns.
    const QDateTime whole = QDateTime::fromSecsSinceEpoch(start.toSecsSinceEpoch());
    // Reset so a stop left set by an earlier run does not end this one at once. The engine gets
    // the flag's address, so onPump may set it during the run.
    stop = false;
    RunBackupTask(environment, CopyControl{nullptr, &stop}, whole);
    return whole;
}

QStringList BackupBench::Rows(const QString& sql) const {
    return Column(CatalogueConnectionString(), sql);
}

QString BackupBench::Mirror(const QString& targetFolder) const {
    // source ends in "/src", so its mirror is "src/" below the folder that BackupDiskFolderOf
    // gives.
    return targetFolder + BackupDiskFolderOf(source) + "src/";
}

QString BackupBench::WorkLog() const {
    return QString::fromUtf8(ReadAll(folder.file("QuorvelBackup.log")));
}

VolumeBench::VolumeBench(TestVolume::Kind kind, int megabytes)
    : volume(TestVolume::Make(kind, megabytes)) {}

} // namespace quorvel::test
