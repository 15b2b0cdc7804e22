#include "disks/CopyCheck.h"

#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/CatalogueTime.h"
#include "engine/CatalogueRead.h"
#include "engine/ProgressView.h"
#include "engine/TextForms.h"
#include "platform/EntryStatter.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemRules.h"
#include "platform/Folder.h"
#include "platform/PathCodec.h"
#include "platform/ReadThrough.h"
#include "platform/VolumeProbe.h"
#include "platform/Volumes.h"

#include <cerrno>

namespace quorvel {

namespace {

const QChar kSeparator = QLatin1Char('/');

// The rows of one file on one disk arrive newest first, with the digest of
// each copy where the catalogue keeps it.
QString CopiesSql(bool taskDetail, bool digest) {
    return QStringLiteral(
               "SELECT TaskLog.SourDir+BackupLog.RelativePath+BackupLog.FileName AS FileName, "
               "TaskLog.DestDir, TaskLog.DiskVol, BackupLog.FileSize, BackupLog.FileTime, "
               "BackupLog.ID, TaskLog.BackupTime") +
           (digest ? QStringLiteral(", CopyDetail.Digest") : QString()) +
           QStringLiteral(
               " FROM BackupLog INNER JOIN TaskLog ON BackupLog.TaskNumber = TaskLog.TaskNumber") +
           (digest ? QStringLiteral(" LEFT JOIN CopyDetail ON CopyDetail.BackupID = BackupLog.ID")
                   : QString()) +
           NewestTaskJoin(taskDetail) +
           QStringLiteral(" ORDER BY TaskLog.DiskVol ASC, "
                          "TaskLog.SourDir+BackupLog.RelativePath+BackupLog.FileName ASC, ") +
           NewestTaskFirst(taskDetail);
}

// FAT keeps last-write times to two seconds. A FUSE block mount is asked
// what it really is; one that does not say is given the benefit of the doubt.
bool KeepsCoarseTimes(const MountEntry& mount) {
    QString type = mount.fsType;
    if (type == QLatin1String("fuseblk")) {
        type = ProbeFilesystem(mount).type;
        if (type.isEmpty() || type == QLatin1String("fuseblk"))
            return true;
    }
    return type.contains(QLatin1String("fat"), Qt::CaseInsensitive) ||
           type == QLatin1String("msdos");
}

// Whether the disk can hold a recorded wall-clock time to the two seconds
// compared: FAT and exFAT hold no year before 1980 or after 2107, and a copy
// of a file with such a time keeps whatever its driver made of it.
bool HoldsTime(const FileSystemRules& rules, const QDateTime& wallClock) {
    const qint64 seconds =
        QDateTime(wallClock.date(), wallClock.time(), Qt::LocalTime).toSecsSinceEpoch();
    return rules.KeepsTime(std::time_t(seconds - seconds % 2));
}

QString TimeText(const QDateTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : QStringLiteral("（无法读取）");
}

} // namespace

std::optional<QList<RecordedCopy>> ReadNewestCopiesByDisk(const QString& connectionString) {
    CatalogueQuery query(connectionString);
    const QueryRelease release(query);
    return ReadCatalogue(query, [&] {
        QList<RecordedCopy> copies;
        const bool taskDetail = HasTaskDetail(query);
        const bool digest = HasCopyDigest(query);
        query.SetSql(CopiesSql(taskDetail, digest));
        query.Open();
        QString lastVol;
        QString lastPath;
        for (query.First(); !query.Eof(); query.Next()) {
            const QString path = query.FieldAsString(0);
            const QString vol = query.FieldAsString(2);
            if (!copies.isEmpty() && vol == lastVol && path == lastPath) {
                // An older copy on the same disk: the next-older one is noted.
                RecordedCopy& newer = copies.last();
                if (newer.olderBackupId < 0) {
                    newer.olderBackupId = query.FieldAsInt64(5);
                    newer.olderBackupTime = query.FieldAsString(6);
                }
                continue;
            }
            lastVol = vol;
            lastPath = path;
            RecordedCopy copy;
            copy.sourcePath = path;
            copy.destDir = query.FieldAsString(1);
            copy.volumeSerial = ParseSerialText(vol);
            copy.size = ParseSize64Text(query.FieldAsString(3));
            copy.writeTime = ParseCatalogueTime(query.FieldAsString(4)); // invalid if damaged
            copy.backupId = query.FieldAsInt64(5);
            if (digest && !query.FieldIsNull(7))
                copy.digest = query.FieldAsBytes(7);
            copies.append(copy);
        }
        query.Close();
        return copies;
    });
}

QString CopyFindingText(const CopyFinding& finding) {
    // An older version is named with the task that made it.
    const QString copy =
        LogText(finding.copyPath) +
        (finding.copy.versionTime.isEmpty()
             ? QString()
             : QStringLiteral("（旧版本，备份于 %1）").arg(finding.copy.versionTime));
    switch (finding.problem) {
    case CopyProblem::Missing:
        return QStringLiteral("副本不存在：") + copy;
    case CopyProblem::NotAFile:
        return QStringLiteral("副本不是普通文件：") + copy;
    case CopyProblem::SizeDiffers:
        return QStringLiteral("副本大小不符：%1（记录 %2 字节，实际 %3 字节）")
            .arg(copy)
            .arg(finding.copy.size)
            .arg(finding.actualSize);
    case CopyProblem::TimeDiffers:
        return QStringLiteral("副本修改时间不符：%1（记录 %2，实际 %3）")
            .arg(copy, TimeText(finding.copy.writeTime), TimeText(finding.actualTime));
    case CopyProblem::Unreadable:
        return QStringLiteral("副本无法读取：%1（%2）").arg(copy, SystemErrorText(finding.error));
    case CopyProblem::ShortRead:
        return QStringLiteral("副本读不完整：%1（记录 %2 字节，只读到 %3 字节）")
            .arg(copy)
            .arg(finding.copy.size)
            .arg(finding.actualSize);
    case CopyProblem::Damaged:
        return QStringLiteral("副本已损坏：内容与备份时不同：") + copy;
    }
    return copy;
}

CopyChecker::CopyChecker(ProgressView& view, const CopyControl& control, bool readThrough,
                         const VolumeTable& volumes)
    : view_(view), control_(control), readThrough_(readThrough), volumes_(volumes) {
    if (readThrough_)
        reader_ = std::make_unique<ThroughReader>(true);
}

QStringList CopyChecker::FoldersOnDisk(const QString& destDir, const QString& mountPoint) {
    const auto cached = diskFolders_.constFind(destDir);
    if (cached != diskFolders_.cend())
        return *cached;
    const QStringList folders = FoldersBelowMount(destDir, mountPoint);
    diskFolders_.insert(destDir, folders);
    return folders;
}

void CopyChecker::CheckDisk(std::span<const RecordedCopy> copies, const QString& mountPoint) {
    const std::optional<MountEntry> mount = volumes_.MountOf(mountPoint);
    const bool coarseTimes = mount && KeepsCoarseTimes(*mount);
    rules_ = mount ? FileSystemRulesOf(*mount) : FileSystemRules{};
    diskFolders_.clear();
    folderCache_.Clear();
    if (!statter_)
        statter_ = std::make_unique<EntryStatter>();
    const Folder disk = Folder::Open(mountPoint);
    const QString mountText = WithTrailingSlash(mountPoint);
    // Copies that follow one another in one folder are looked up together,
    // on two threads; each is then judged, shown and counted in its turn.
    QStringList texts;
    QList<QByteArray> names;
    std::vector<std::optional<struct stat>> stats;
    for (std::size_t first = 0; first < copies.size();) {
        QStringList parts = PlaceParts(copies[first]);
        texts = {parts.isEmpty() ? QString() : parts.takeLast()};
        const bool placed = !texts.first().isEmpty();
        std::size_t end = first + 1;
        for (; placed && end < copies.size() && end - first < std::size_t(kLookedUpTogether);
             ++end) {
            const RecordedCopy& next = copies[end];
            if (next.destDir != copies[first].destDir)
                break;
            QStringList nextParts = PlaceParts(next);
            if (nextParts.isEmpty())
                break;
            QString nextName = nextParts.takeLast();
            if (nextParts != parts)
                break;
            texts.append(std::move(nextName));
        }
        names.clear();
        for (const QString& text : std::as_const(texts))
            names.append(EncodePath(text));
        if (placed)
            parts = FoldersOnDisk(copies[first].destDir, mountPoint) + parts;
        const QString folderText = mountText + parts.join(kSeparator);
        // From the mount point down one folder at a time, never through a link.
        const Folder& folder = placed ? folderCache_.Reach(disk, parts, false) : disk;
        if (placed)
            statter_->Stat(folder, names, stats);
        else
            stats.assign(1, std::nullopt);
        for (std::size_t i = first; i < end; ++i) {
            if (control_.Stopped())
                return;
            const QString& text = texts.at(qsizetype(i - first));
            const QString copyPath =
                text.isEmpty() ? folderText : WithTrailingSlash(folderText) + text;
            JudgeCopy(copies[i], copyPath, folder, names.at(qsizetype(i - first)), stats[i - first],
                      coarseTimes);
            ++checked_;
            view_.StepOverallProgress();
            if (pump_)
                pump_();
        }
        first = end;
    }
}

QStringList CopyChecker::PlaceParts(const RecordedCopy& copy) const {
    // An older version whose task time cannot be read has no place: missing.
    const QString place = copy.placeBelowTarget.isEmpty() && copy.versionTime.isEmpty()
                              ? BackupDiskPathOf(copy.sourcePath)
                              : copy.placeBelowTarget;
    return place.split(kSeparator, Qt::SkipEmptyParts);
}

void CopyChecker::JudgeCopy(const RecordedCopy& copy, const QString& copyPath, const Folder& folder,
                            const QByteArray& name, std::optional<struct stat> st,
                            bool coarseTimes) {
    CopyFinding finding;
    finding.copy = copy;
    finding.copyPath = copyPath;
    view_.ShowFileName(finding.copyPath);
    // A lookup that failed on the other thread is asked again here for its
    // error; it may also have come into being since.
    int error = 0;
    if (!st && folder.IsOpen() && !name.isEmpty()) {
        st = folder.Stat(name);
        error = errno;
    }
    if (!st) {
        // Only a lookup that found nothing means the copy is missing; one
        // the disk could not answer (EIO, EUCLEAN …) is a read error.
        error = name.isEmpty() ? ENOENT : !folder.IsOpen() ? folder.Error() : error;
        const bool absent = error == ENOENT || error == ENOTDIR || error == ELOOP || error == 0;
        finding.problem = absent ? CopyProblem::Missing : CopyProblem::Unreadable;
        finding.error = error;
        findings_.append(finding);
        return;
    }
    if (!S_ISREG(st->st_mode)) {
        finding.problem = CopyProblem::NotAFile;
        findings_.append(finding);
        return;
    }
    finding.actualSize = st->st_size;
    // Compared as wall-clock times, the way the catalogue holds them.
    const QDateTime local = FileTimeToDateTime(st->st_mtim.tv_sec);
    if (local.isValid())
        finding.actualTime = QDateTime(local.date(), local.time(), Qt::UTC);
    if (st->st_size != copy.size) {
        finding.problem = CopyProblem::SizeDiffers;
        findings_.append(finding);
        return;
    }
    const qint64 apart = finding.actualTime.isValid() && copy.writeTime.isValid()
                             ? qAbs(copy.writeTime.secsTo(finding.actualTime))
                             : -1;
    const bool comparable = !copy.writeTime.isValid() || HoldsTime(rules_, copy.writeTime);
    if (comparable && (apart < 0 || apart >= (coarseTimes ? 2 : 1))) {
        finding.problem = CopyProblem::TimeDiffers;
        findings_.append(finding);
        return;
    }
    if (!readThrough_)
        return;
    view_.ShowCopyProgress(0, st->st_size);
    const ReadThroughResult read = reader_->Read(folder, name, [this](qint64 done, qint64 size) {
        view_.ShowCopyProgress(done, size);
        if (pump_)
            pump_();
        return !control_.Stopped();
    });
    if (read.stopped)
        return;
    if (read.error != 0) {
        finding.problem = CopyProblem::Unreadable;
        finding.error = read.error;
        finding.actualSize = read.bytes;
        findings_.append(finding);
    } else if (read.bytes < copy.size) {
        finding.problem = CopyProblem::ShortRead;
        finding.actualSize = read.bytes;
        findings_.append(finding);
    } else if (copy.digest.isEmpty()) {
        withoutDigest_.append(finding.copyPath);
    } else if (read.digest != copy.digest) {
        finding.problem = CopyProblem::Damaged;
        findings_.append(finding);
    }
}

} // namespace quorvel
