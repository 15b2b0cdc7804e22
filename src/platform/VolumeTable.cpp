#include "VolumeTable.h"

#include "PathCodec.h"
#include "VolumeProbe.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace quorvel {

namespace {

bool IsUnderMountPoint(const QString& path, const QString& mountPoint) {
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == mountPoint ||
           (path.startsWith(mountPoint) && path.at(mountPoint.size()) == QLatin1Char('/'));
}

QString WithoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The nearest folder of path that exists, with links resolved.
QString ExistingRealPath(const QString& path) {
    QString candidate = WithoutTrailingSlash(QDir::cleanPath(path));
    while (!candidate.isEmpty()) {
        char resolved[PATH_MAX];
        if (::realpath(EncodePath(candidate).constData(), resolved))
            return DecodePath(QByteArray(resolved));
        const qsizetype slash = candidate.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QStringLiteral("/");
        candidate.truncate(slash);
    }
    return QStringLiteral("/");
}

bool ReadsOne(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == "1";
}

bool IsBlockBacked(const MountEntry& mount) {
    return mount.source.startsWith(QLatin1String("/dev/")) || mount.major != 0;
}

} // namespace

bool IsPseudoFilesystem(const QString& fsType) {
    static const QStringList pseudo = {
        "proc",        "sysfs",      "devtmpfs",  "devpts",      "cgroup",
        "cgroup2",     "securityfs", "debugfs",   "tracefs",     "pstore",
        "bpf",         "mqueue",     "hugetlbfs", "configfs",    "fusectl",
        "binfmt_misc", "autofs",     "efivarfs",  "nsfs",        "rpc_pipefs",
        "selinuxfs",   "overlay",    "squashfs",  "fuse.portal", "fuse.gvfsd-fuse"};
    return pseudo.contains(fsType);
}

bool IsNetworkFilesystem(const MountEntry& mount) {
    static const QStringList network = {"nfs",  "nfs4", "cifs",       "smb3", "smbfs",
                                        "ceph", "9p",   "fuse.sshfs", "afs",  "ncpfs"};
    if (network.contains(mount.fsType))
        return true;
    if (mount.fsType.startsWith(QLatin1String("fuse."))) {
        // host:path or //host/share
        const qsizetype colon = mount.source.indexOf(QLatin1Char(':'));
        return mount.source.startsWith(QLatin1String("//")) ||
               (colon > 0 && !mount.source.left(colon).contains(QLatin1Char('/')));
    }
    return false;
}

QString RemovableMediaFolderOf(const QString& path) {
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'));
    // parts[0] is empty for an absolute path.
    auto folder = [&](int count) { return parts.mid(0, count).join(QLatin1Char('/')); };
    if (parts.size() >= 4 && parts[1] == QLatin1String("media") && !parts[3].isEmpty())
        return folder(4);
    if (parts.size() >= 5 && parts[1] == QLatin1String("run") &&
        parts[2] == QLatin1String("media") && !parts[4].isEmpty())
        return folder(5);
    if (parts.size() >= 3 && parts[1] == QLatin1String("mnt") && !parts[2].isEmpty())
        return folder(3);
    return {};
}

std::optional<MountEntry> MountOfPathIn(const QList<MountEntry>& mounts, const QString& path) {
    const QString clean = WithoutTrailingSlash(QDir::cleanPath(path));
    const QString media = RemovableMediaFolderOf(clean);
    if (!media.isEmpty() && std::none_of(mounts.cbegin(), mounts.cend(), [&](const MountEntry& m) {
            return m.mountPoint == media;
        }))
        return std::nullopt;
    std::optional<MountEntry> best;
    for (const MountEntry& mount : mounts) {
        if (IsUnderMountPoint(clean, mount.mountPoint) &&
            (!best || mount.mountPoint.size() >= best->mountPoint.size()))
            best = mount;
    }
    return best;
}

QList<MountEntry> SystemVolumeTable::Mounts() const {
    QList<MountEntry> mounts = ReadMountTable();
    // A later mount on the same point hides the earlier one.
    QList<MountEntry> visible;
    for (qsizetype i = mounts.size() - 1; i >= 0; --i) {
        const QString& point = mounts[i].mountPoint;
        if (std::none_of(visible.cbegin(), visible.cend(),
                         [&](const MountEntry& m) { return m.mountPoint == point; }))
            visible.append(mounts[i]);
    }
    std::sort(visible.begin(), visible.end(),
              [](const MountEntry& a, const MountEntry& b) { return a.mountPoint < b.mountPoint; });
    return visible;
}

std::optional<MountEntry> SystemVolumeTable::MountOf(const QString& path) const {
    const QList<MountEntry> mounts = Mounts();
    const QString media = RemovableMediaFolderOf(path);
    if (!media.isEmpty() && std::none_of(mounts.cbegin(), mounts.cend(), [&](const MountEntry& m) {
            return m.mountPoint == media;
        }))
        return std::nullopt;
    const QString real = ExistingRealPath(path);
    if (const quint64 id = MountIdOfPath(real)) {
        for (const MountEntry& mount : ReadMountTable())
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
    if (mount.fsType == QLatin1String("tmpfs") || mount.fsType == QLatin1String("ramfs") ||
        mount.source.startsWith(QLatin1String("/dev/zram")) ||
        mount.source.startsWith(QLatin1String("/dev/ram")))
        return DriveKind::RamDisk;
    if (mount.fsType == QLatin1String("iso9660") || mount.fsType == QLatin1String("udf") ||
        mount.source.startsWith(QLatin1String("/dev/sr")))
        return DriveKind::CdRom;
    if (!IsBlockBacked(mount))
        return DriveKind::Unknown;
    const QString block = QStringLiteral("/sys/dev/block/%1:%2/").arg(mount.major).arg(mount.minor);
    // A partition's flag lives on its disk.
    const bool removable = QFile::exists(block + QLatin1String("partition"))
                               ? ReadsOne(block + QLatin1String("../removable"))
                               : ReadsOne(block + QLatin1String("removable"));
    return removable ? DriveKind::Removable : DriveKind::Fixed;
}

quint32 SystemVolumeTable::SerialOf(const MountEntry& mount) const {
    switch (KindOf(mount)) {
    case DriveKind::Remote:
        return Fnv1a32(EncodePath(mount.source));
    case DriveKind::RamDisk:
        return Fnv1a32(EncodePath(mount.source) + EncodePath(mount.mountPoint));
    case DriveKind::Removable:
    case DriveKind::Fixed:
    case DriveKind::CdRom: {
        const FilesystemIdentity identity = ProbeFilesystem(mount);
        return SerialFromUuid(identity.type, identity.uuid);
    }
    default:
        return 0;
    }
}

DiskSpace SystemVolumeTable::SpaceOf(const MountEntry& mount) const {
    struct statvfs info {};
    if (::statvfs(EncodePath(mount.mountPoint).constData(), &info) != 0)
        return {};
    return {qint64(info.f_bavail) * qint64(info.f_frsize),
            qint64(info.f_blocks) * qint64(info.f_frsize)};
}

const VolumeTable& SystemVolumes() {
    static const SystemVolumeTable table;
    return table;
}

} // namespace quorvel
