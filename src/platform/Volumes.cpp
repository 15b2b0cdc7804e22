/*
 * Answers questions about the volume a path lies on (serial, free space, usage, kind, presence) by
 * asking a VolumeTable for the path's mount and then for that mount's properties, so a fake table
 * can stand in for the system one. Serials are filtered before use: only removable, fixed, remote
 * and RAM kinds count, 0 and values from FFFF0000 up are dropped, and a volume with no positive
 * total size gives none. TargetVolume keeps the mount it found for later measurements.
 * RelocatePathToMount and FoldersBelowMount map a path recorded on a disk to where that disk is
 * mounted now, preferring a folder that holds a backup marker.
 */
#include "platform/Volumes.h"

#include "platform/FileSystem.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace quorvel {

namespace {

// CdRom, Unknown and NoRootDir fall to the default and do not count.
bool CountsAsDrive(const MountEntry& mount, const VolumeTable& volumes) {
    switch (volumes.KindOf(mount)) {
    case DriveKind::Removable:
    case DriveKind::Fixed:
    case DriveKind::Remote:
    case DriveKind::RamDisk:
        return true;
    default:
        return false;
    }
}

quint32 SerialOfMount(const MountEntry& mount, const VolumeTable& volumes) {
    switch (volumes.KindOf(mount)) {
    case DriveKind::Removable:
    case DriveKind::Fixed:
    case DriveKind::Remote:
    case DriveKind::RamDisk:
        break;
    default:
        return 0;
    }
    const quint32 serial = volumes.SerialOf(mount);
    // The same range FindDriveBySerial rejects at once, so a serial filtered here can never be
    // searched for there.
    if (serial == 0 || serial >= 0xFFFF0000u)
        return 0;
    // A volume reporting no positive total, such as a drive without a medium, gets no serial, so
    // it never matches a recorded disk.
    if (volumes.SpaceOf(mount).total <= 0)
        return 0;
    return serial;
}

} // namespace

quint32 VolumeSerialOfRoot(const QString& root, const VolumeTable& volumes) {
    const std::optional<MountEntry> mount = volumes.MountOf(root);
    // No mount for root gives 0, just as a rejected serial does.
    return mount ? SerialOfMount(*mount, volumes) : 0;
}

quint32 VolumeSerialOfPath(const QString& path, const VolumeTable& volumes) {
    // MountOf already finds the mount a path lies on, whether or not the path is the mount point
    // itself.
    return VolumeSerialOfRoot(path, volumes);
}

QString FindDriveBySerial(quint32 serial, const VolumeTable& volumes) {
    if (serial == 0 || serial >= 0xFFFF0000u)
        return {};
    // Mounts come sorted by mount point, so when two volumes share a serial the earlier one in
    // that order wins.
    for (const MountEntry& mount : volumes.Mounts()) {
        if (IsPseudoFilesystem(mount.fsType))
            continue;
        // The serial first: only the volume that has it is measured, so a
        // network mount that no longer answers cannot hold the search up.
        if (volumes.SerialOf(mount) != serial || !CountsAsDrive(mount, volumes))
            continue;
        // A matching volume without a positive total is passed over and the search goes on to
        // later mounts.
        if (volumes.SpaceOf(mount).total > 0)
            return mount.mountPoint;
    }
    return {};
}

DiskSpace DiskSpaceOfPath(const QString& path, const VolumeTable& volumes) {
    const std::optional<MountEntry> mount = volumes.MountOf(path);
    // DiskSpace{} carries -1 for free and total, and the block of 4096.
    return mount ? volumes.SpaceOf(*mount) : DiskSpace{};
}

DiskUsage DiskUsageOfPath(const QString& path, const VolumeTable& volumes) {
    const DiskSpace space = DiskSpaceOfPath(path, volumes);
    // Either value negative means unmeasured, and the default {0, -1} is answered; total 1000 and
    // free 300 give used 700.
    if (space.total < 0 || space.free < 0)
        return {};
    return {space.total - space.free, space.total};
}

DriveKind DriveKindOfPath(const QString& path, const VolumeTable& volumes) {
    const std::optional<MountEntry> mount = volumes.MountOf(path);
    return mount ? volumes.KindOf(*mount) : DriveKind::NoRootDir;
}

bool PathVolumePresent(const QString& path, const QList<MountEntry>& mounts) {
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    // Below a media area the folder may be an empty one on the root disk, so the mount list
    // decides instead of the folder's existence.
    if (!RemovableMediaAreaOf(path).isEmpty())
        return !MediaFolderMissing(mounts, path);
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // "/" gives no parts and "/home" one, both on the root volume; "/home/u/x" gives three parts
    // and checks "/home".
    if (parts.size() < 2)
        return true;
    return PathExists(QLatin1Char('/') + parts.first());
}

bool PathVolumePresent(const QString& path, const VolumeTable& volumes) {
    // The mount list is read only for a media-area path; any other path never consults the empty
    // list.
    const bool media = path.startsWith(QLatin1Char('/')) && !RemovableMediaAreaOf(path).isEmpty();
    return PathVolumePresent(path, media ? volumes.Mounts() : QList<MountEntry>{});
}

QString NearestExistingPath(const QString& path) {
    QString candidate = QDir::cleanPath(path);
    if (!candidate.startsWith(QLatin1Char('/')))
        return {};
    // Each step drops the last component, and qMax keeps "/" when the last slash is at index 0
    // ("/a/b" → "/a" → "/"); the walk stops at "/" even if that does not exist.
    while (!PathExists(candidate) && candidate != QLatin1String("/"))
        candidate = candidate.left(qMax<qsizetype>(1, candidate.lastIndexOf(QLatin1Char('/'))));
    return candidate;
}

DiskSpace TargetVolume::SpaceOf(const QString& path) {
    // Once a mount is kept, path is no longer looked at; a mount that is gone or hidden gives
    // -1/-1 instead of the space of the folder beneath it.
    if (mount_)
        return volumes_.StillMounted(*mount_) ? volumes_.SpaceOf(*mount_) : DiskSpace{};
    const std::optional<MountEntry> mount = volumes_.MountOf(path);
    if (!mount)
        return {};
    // A remote mount is never kept, so each call looks it up again; a mount that is not still
    // mounted is measured this once but not kept.
    if (volumes_.KindOf(*mount) != DriveKind::Remote && volumes_.StillMounted(*mount))
        mount_ = mount;
    return volumes_.SpaceOf(*mount);
}

namespace {

bool HoldsTargetMarker(const QString& folder) {
    const QString base = WithTrailingSlash(folder);
    return std::any_of(
        std::begin(kTargetFolderMarkers), std::end(kTargetFolderMarkers),
        [&](const char* marker) { return PathExists(base + QLatin1StringView(marker)); });
}

} // namespace

QString RelocatePathToMount(const QString& oldPath, const QString& newMountPoint) {
    const bool trailing = oldPath.endsWith(QLatin1Char('/'));
    const QStringList parts = oldPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString mount = newMountPoint;
    if (!mount.endsWith(QLatin1Char('/')))
        mount.append(QLatin1Char('/'));
    // The candidates, longest trailing part first, the mount point last. A
    // folder of the user's may carry the name of the old mount point: the
    // one that holds the backup's own files wins over a longer one.
    QStringList existing;
    // The whole old path comes first and its last component alone last; "/media/old/B/Q" under
    // "/mnt/d" tries /mnt/d/media/old/B/Q, /mnt/d/old/B/Q, /mnt/d/B/Q, /mnt/d/Q.
    for (qsizetype first = 0; first < parts.size(); ++first) {
        const QString candidate = mount + parts.mid(first).join(QLatin1Char('/'));
        if (PathExists(candidate))
            existing.append(candidate);
    }
    // The mount point drops the added slash unless the old path had one or the mount point is "/".
    const QString mountItself = trailing || mount == QLatin1String("/") ? mount : mount.chopped(1);
    existing.append(mountItself);
    const auto marked = std::find_if(existing.cbegin(), existing.cend(), HoldsTargetMarker);
    // Without a marked folder the first entry wins: the longest existing candidate, or the mount
    // point when none exists.
    const QString chosen = marked != existing.cend() ? *marked : existing.first();
    // mountItself already ends in "/" when trailing is set, so it is returned without a second
    // one.
    if (chosen == mountItself)
        return chosen;
    return trailing ? chosen + QLatin1Char('/') : chosen;
}

QStringList FoldersBelowMount(const QString& recordedFolder, const QString& mountPoint) {
    const QString folder = IsUnderMountPoint(recordedFolder, mountPoint)
                               ? recordedFolder
                               : RelocatePathToMount(recordedFolder, mountPoint);
    // "/mnt/d/a/b" under "/mnt/d" leaves "/a/b", which splits to ["a", "b"]; under "/" the whole
    // folder is split.
    const QString below = mountPoint == QLatin1String("/") ? folder : folder.mid(mountPoint.size());
    return below.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace quorvel
