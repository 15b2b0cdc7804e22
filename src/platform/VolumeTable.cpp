/*
 * Works out which mount a path lies on and what kind of drive backs it, from the mount table.
 * VisibleMounts reduces the raw table to one entry per mount point, keeping the latest. The path
 * helpers pick the longest mount point that covers a path, and refuse a path under /media,
 * /run/media or /mnt whose disk is not mounted. SystemVolumeTable reads the table afresh on each
 * call. It classifies a mount as network, RAM disk, CD, removable or fixed, derives its serial
 * through VolumeProbe and reports its space. SystemVolumes hands out one shared instance.
 */
#include "platform/VolumeTable.h"

#include "platform/PathCodec.h"
#include "platform/VolumeProbe.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace quorvel {

using namespace Qt::StringLiterals;

namespace {

QString WithoutTrailingSlash(QString path) {
    // The loop stops at one character, so "/" and "///" both end as "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The nearest folder of path that exists, with links resolved.
QString ExistingRealPath(const QString& path) {
    QString candidate = WithoutTrailingSlash(QDir::cleanPath(path));
    while (!candidate.isEmpty()) {
        char resolved[PATH_MAX];
        // realpath fails on a missing path, so components are cut off one at a time: with only
        // /media existing, /media/disk/a/b resolves /media.
        if (::realpath(EncodePath(candidate).constData(), resolved))
            return DecodePath(QByteArray(resolved));
        const qsizetype slash = candidate.lastIndexOf(QLatin1Char('/'));
        // A path with no slash left, or one cut down to the root, answers "/".
        if (slash <= 0)
            return QStringLiteral("/");
        candidate.truncate(slash);
    }
    return QStringLiteral("/");
}

bool ReadsOne(const QString& path) {
    QFile file(path);
    // Only content that is exactly "1" once trimmed counts; a missing or unreadable file counts as
    // not set.
    return file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == "1";
}

bool IsBlockBacked(const MountEntry& mount) {
    // A nonzero major device number counts even when the source is not a /dev path.
    return mount.source.startsWith(QLatin1String("/dev/")) || mount.major != 0;
}

} // namespace

bool IsPseudoFilesystem(const QString& fsType) {
    // Types never offered as volumes: the kernel list below, plus autofs, overlay, squashfs and
    // two FUSE helpers.
    static const QStringList pseudo = {
        u"proc"_s,        u"sysfs"_s,      u"devtmpfs"_s,  u"devpts"_s,      u"cgroup"_s,
        u"cgroup2"_s,     u"securityfs"_s, u"debugfs"_s,   u"tracefs"_s,     u"pstore"_s,
        u"bpf"_s,         u"mqueue"_s,     u"hugetlbfs"_s, u"configfs"_s,    u"fusectl"_s,
        u"binfmt_misc"_s, u"autofs"_s,     u"efivarfs"_s,  u"nsfs"_s,        u"rpc_pipefs"_s,
        u"selinuxfs"_s,   u"overlay"_s,    u"squashfs"_s,  u"fuse.portal"_s, u"fuse.gvfsd-fuse"_s};
    return pseudo.contains(fsType);
}

bool IsKernelFilesystem(const QString& fsType) {
    static const QStringList kernel = {
        u"proc"_s,        u"sysfs"_s,      u"devtmpfs"_s,  u"devpts"_s,     u"cgroup"_s,
        u"cgroup2"_s,     u"securityfs"_s, u"debugfs"_s,   u"tracefs"_s,    u"pstore"_s,
        u"bpf"_s,         u"mqueue"_s,     u"hugetlbfs"_s, u"configfs"_s,   u"fusectl"_s,
        u"binfmt_misc"_s, u"efivarfs"_s,   u"nsfs"_s,      u"rpc_pipefs"_s, u"selinuxfs"_s};
    return kernel.contains(fsType);
}

bool IsNetworkFilesystem(const MountEntry& mount) {
    static const QStringList network = {u"nfs"_s,   u"nfs4"_s, u"cifs"_s, u"smb3"_s,
                                        u"smbfs"_s, u"ceph"_s, u"9p"_s,   u"fuse.sshfs"_s,
                                        u"afs"_s,   u"ncpfs"_s};
    if (network.contains(mount.fsType))
        return true;
    // Other FUSE mounts count as network when their source looks remote: "host:/path" has a colon
    // with no slash before it, and "//host/share" starts with two slashes, while "./a:b" matches
    // neither.
    if (mount.fsType.startsWith(QLatin1String("fuse."))) {
        // host:path or //host/share
        const qsizetype colon = mount.source.indexOf(QLatin1Char(':'));
        return mount.source.startsWith(QLatin1String("//")) ||
               (colon > 0 && !mount.source.left(colon).contains(QLatin1Char('/')));
    }
    return false;
}

QString RemovableMediaAreaOf(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    for (const QLatin1StringView area :
         {QLatin1StringView("/media"), QLatin1StringView("/run/media"),
          QLatin1StringView("/mnt")}) {
        // The path must go below the area: "/media" itself and "/mediax/y" give nothing, while
        // "/media/x" gives "/media".
        if (clean.size() > area.size() + 1 && clean.startsWith(area) &&
            clean.at(area.size()) == QLatin1Char('/'))
            return QString(area);
    }
    return {};
}

QStringList UserVolumeFolders(const QList<MountEntry>& mounts) {
    QStringList folders;
    // Each mount point is listed once, in table order, even when several entries share it.
    for (const MountEntry& mount : mounts)
        if (!IsPseudoFilesystem(mount.fsType) &&
            !RemovableMediaAreaOf(mount.mountPoint).isEmpty() &&
            !folders.contains(mount.mountPoint))
            folders.append(mount.mountPoint);
    return folders;
}

bool IsUnderMountPoint(const QString& path, const QString& mountPoint) {
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == mountPoint ||
           (path.startsWith(mountPoint) && path.at(mountPoint.size()) == QLatin1Char('/'));
}

namespace {

// The longest mount point that is a whole-component prefix of a clean path.
std::optional<MountEntry> LongestMountOf(const QList<MountEntry>& mounts, const QString& clean) {
    std::optional<MountEntry> best;
    for (const MountEntry& mount : mounts) {
        if (IsUnderMountPoint(clean, mount.mountPoint) &&
            (!best || mount.mountPoint.size() >= best->mountPoint.size()))
            best = mount;
    }
    return best;
}

} // namespace

bool MediaFolderMissing(const QList<MountEntry>& mounts, const QString& path) {
    const QString clean = WithoutTrailingSlash(QDir::cleanPath(path));
    const QString area = RemovableMediaAreaOf(clean);
    if (area.isEmpty())
        return false;
    // The disk may be mounted at the area itself (a disk at /mnt) or at any
    // depth below it (/media/NAME, /media/USER/LABEL …), but not above it:
    // the folder the area leaves on the root volume is no disk.
    const std::optional<MountEntry> mount = LongestMountOf(mounts, clean);
    // For /media/usb/f, mounts "/" and "/media/usb" give /media/usb, which lies in /media, so the
    // folder is present; with "/" alone the longest mount is "/", outside the area, so the folder
    // is missing.
    return !mount || !IsUnderMountPoint(mount->mountPoint, area);
}

namespace {

// The visible mounts of a raw table: a later mount on the same point hides
// the earlier one. Sorted by mount point.
QList<MountEntry> VisibleMounts(const QList<MountEntry>& raw) {
    QList<MountEntry> visible;
    QSet<QString> seen;
    // Walking backwards keeps the last entry for each mount point, the one mounted on top.
    for (qsizetype i = raw.size() - 1; i >= 0; --i) {
        if (!seen.contains(raw[i].mountPoint)) {
            seen.insert(raw[i].mountPoint);
            visible.append(raw[i]);
        }
    }
    std::sort(visible.begin(), visible.end(),
              [](const MountEntry& a, const MountEntry& b) { return a.mountPoint < b.mountPoint; });
    return visible;
}

bool IsRamDisk(const MountEntry& mount) {
    return mount.fsType == QLatin1String("tmpfs") || mount.fsType == QLatin1String("ramfs") ||
           mount.source.startsWith(QLatin1String("/dev/zram")) ||
           mount.source.startsWith(QLatin1String("/dev/ram"));
}

bool IsCdRom(const MountEntry& mount) {
    return mount.fsType == QLatin1String("iso9660") || mount.fsType == QLatin1String("udf") ||
           mount.source.startsWith(QLatin1String("/dev/sr"));
}

} // namespace

std::optional<MountEntry> MountOfPathIn(const QList<MountEntry>& mounts, const QString& path) {
    const QString clean = WithoutTrailingSlash(QDir::cleanPath(path));
    if (MediaFolderMissing(mounts, clean))
        return std::nullopt;
    return LongestMountOf(mounts, clean);
}

DiskSpace SpaceOfFolder(const QString& folder) {
    struct statvfs info {};
    if (::statvfs(EncodePath(folder).constData(), &info) != 0)
        return {};
    // Free space counts only the blocks available to unprivileged users; the block size reported
    // is at least 512; a failed statvfs gives a default DiskSpace.
    return {qint64(info.f_bavail) * qint64(info.f_frsize),
            qint64(info.f_blocks) * qint64(info.f_frsize), qMax<qint64>(info.f_frsize, 512)};
}

QList<MountEntry> SystemVolumeTable::Mounts() const {
    return VisibleMounts(ReadMountTable());
}

std::optional<MountEntry> SystemVolumeTable::MountOf(const QString& path) const {
    const QList<MountEntry> raw = ReadMountTable();
    const QList<MountEntry> mounts = VisibleMounts(raw);
    // The media check runs on the path as given, before its links are resolved.
    if (MediaFolderMissing(mounts, path))
        return std::nullopt;
    const QString real = ExistingRealPath(path);
    // The resolved path's mount id is looked up in the raw table, so the exact mount is found even
    // where a mount point repeats; an id of 0, or no match, falls back to the longest-prefix
    // search.
    if (const quint64 id = MountIdOfPath(real)) {
        for (const MountEntry& mount : raw)
            if (mount.mountId == id)
                return mount;
    }
    return MountOfPathIn(mounts, real);
}

DriveKind SystemVolumeTable::KindOf(const MountEntry& mount) const {
    if (IsPseudoFilesystem(mount.fsType))
        return DriveKind::Unknown;
    if (IsNetworkFilesystem(mount))
        return DriveKind::Remote;
    if (IsRamDisk(mount))
        return DriveKind::RamDisk;
    if (IsCdRom(mount))
        return DriveKind::CdRom;
    if (!IsBlockBacked(mount))
        return DriveKind::Unknown;
    // sysfs names a block device by major:minor, for example /sys/dev/block/8:1/.
    const QString block = QStringLiteral("/sys/dev/block/%1:%2/").arg(mount.major).arg(mount.minor);
    // A partition's flag lives on its disk.
    const bool removable = QFile::exists(block + QLatin1String("partition"))
                               ? ReadsOne(block + QLatin1String("../removable"))
                               : ReadsOne(block + QLatin1String("removable"));
    // A flag that cannot be read counts as fixed.
    return removable ? DriveKind::Removable : DriveKind::Fixed;
}

// Classified like KindOf, without the sysfs reads that only tell removable
// from fixed: both are probed the same way.
quint32 SystemVolumeTable::SerialOf(const MountEntry& mount) const {
    if (IsPseudoFilesystem(mount.fsType))
        return 0;
    // A network mount hashes its source, so the same share keeps its serial wherever it is
    // mounted.
    if (IsNetworkFilesystem(mount))
        return Fnv1a32(EncodePath(mount.source));
    // A RAM disk hashes source and mount point together, since one source name can serve several
    // mounts.
    if (IsRamDisk(mount))
        return Fnv1a32(EncodePath(mount.source) + EncodePath(mount.mountPoint));
    // A CD goes on to the probe even when the block-backed test would reject it.
    if (!IsCdRom(mount) && !IsBlockBacked(mount))
        return 0;
    const FilesystemIdentity identity = ProbeFilesystem(mount);
    return SerialFromUuid(identity.type, identity.uuid);
}

DiskSpace SystemVolumeTable::SpaceOf(const MountEntry& mount) const {
    return SpaceOfFolder(mount.mountPoint);
}

bool SystemVolumeTable::StillMounted(const MountEntry& mount) const {
    // An id of 0 never counts as mounted; otherwise the mount point must still resolve to the same
    // mount, so an unmount or a mount over it answers false.
    return mount.mountId != 0 && MountIdOfPath(mount.mountPoint) == mount.mountId;
}

const VolumeTable& SystemVolumes() {
    // A function-local static, built on the first call and initialised only once, even when first
    // calls run at the same time.
    static const SystemVolumeTable table;
    return table;
}

} // namespace quorvel
