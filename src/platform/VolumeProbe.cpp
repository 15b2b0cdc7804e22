/*
 * Finds a mounted filesystem's type and UUID from several sources in turn, and turns a UUID into a
 * 32-bit serial. ProbeFilesystem starts from the mount table's type. It looks for a
 * /dev/disk/by-uuid link to the same device, then asks the kernel with an ioctl on the mount
 * point. Only then does it fall back to libblkid: first a probe of the node DeviceNode finds, then
 * blkid's cache. That fallback runs only when the UUID is still missing or a fuseblk mount's real
 * type is needed. SerialFromUuid and Fnv1a32 depend on their arguments alone.
 */
#include "platform/VolumeProbe.h"

#include "platform/PathCodec.h"

#include <QDir>
#include <QStringList>

#include <blkid/blkid.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#ifndef FS_IOC_GETFSUUID
// Declared here so the ioctl can be built when linux/fs.h does not define FS_IOC_GETFSUUID.
struct fsuuid2 {
    __u8 len;
    __u8 uuid[16];
};
#define FS_IOC_GETFSUUID _IOR(0x15, 0, struct fsuuid2)
#endif

namespace quorvel {

using namespace Qt::StringLiterals;

namespace {

// stat follows links, so a by-uuid or /dev/block link counts when its target is a block device
// with the mount's major:minor.
bool IsDevice(const MountEntry& mount, const QByteArray& devicePath) {
    struct stat st {};
    return ::stat(devicePath.constData(), &st) == 0 && S_ISBLK(st.st_mode) &&
           major(st.st_rdev) == mount.major && minor(st.st_rdev) == mount.minor;
}

// The device node of a mount: its source when that is the device, else the
// /dev/block link udev or devtmpfs keeps for major:minor.
QByteArray DeviceNode(const MountEntry& mount) {
    const QByteArray source = EncodePath(mount.source);
    if (source.startsWith("/dev/") && IsDevice(mount, source))
        return source;
    // A mount of 8:1 tries /dev/block/8:1.
    const QByteArray byNumber = QByteArray("/dev/block/") + QByteArray::number(mount.major) + ':' +
                                QByteArray::number(mount.minor);
    if (IsDevice(mount, byNumber))
        return byNumber;
    // A /dev source that could not be confirmed is still handed to blkid; any other source gives
    // an empty node, and then no blkid lookup is made.
    return source.startsWith("/dev/") ? source : QByteArray();
}

QString UuidFromByUuidLinks(const MountEntry& mount) {
    const QDir byUuid(QStringLiteral("/dev/disk/by-uuid"));
    if (!byUuid.exists())
        return {};
    // The name of the matching link is returned as it stands, so the UUID keeps the spelling the
    // link has.
    for (const QString& name :
         byUuid.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (IsDevice(mount, EncodePath(byUuid.filePath(name))))
            return name;
    }
    return {};
}

QString UuidFromIoctl(const QString& mountPoint) {
    const int fd = ::open(EncodePath(mountPoint).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    fsuuid2 id{};
    const int rc = ::ioctl(fd, FS_IOC_GETFSUUID, &id);
    ::close(fd);
    // Anything but a 16-byte answer, including a failed ioctl, gives no UUID.
    if (rc != 0 || id.len != 16)
        return {};
    // The 16 bytes become 32 lowercase hex digits, grouped 8-4-4-4-12.
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(id.uuid), 16).toHex();
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' +
                               hex.mid(16, 4) + '-' + hex.mid(20));
}

FilesystemIdentity ProbeDevice(const QByteArray& device) {
    FilesystemIdentity identity;
    blkid_probe probe = blkid_new_probe_from_filename(device.constData());
    if (!probe)
        return identity;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE);
    // safeprobe answers 0 only when it found exactly one filesystem; nothing found or an ambiguous
    // result leaves both fields empty.
    if (blkid_do_safeprobe(probe) == 0) {
        const char* value = nullptr;
        if (blkid_probe_lookup_value(probe, "TYPE", &value, nullptr) == 0)
            identity.type = QString::fromUtf8(value);
        if (blkid_probe_lookup_value(probe, "UUID", &value, nullptr) == 0)
            identity.uuid = QString::fromUtf8(value);
    }
    blkid_free_probe(probe);
    return identity;
}

FilesystemIdentity FromBlkidCache(const QByteArray& device) {
    FilesystemIdentity identity;
    blkid_cache cache = nullptr;
    if (blkid_get_cache(&cache, nullptr) != 0)
        return identity;
    // blkid_get_tag_value hands back an allocated copy, which is freed once it has been converted.
    if (char* uuid = blkid_get_tag_value(cache, "UUID", device.constData())) {
        identity.uuid = QString::fromUtf8(uuid);
        ::free(uuid);
    }
    if (char* type = blkid_get_tag_value(cache, "TYPE", device.constData())) {
        identity.type = QString::fromUtf8(type);
        ::free(type);
    }
    blkid_put_cache(cache);
    return identity;
}

} // namespace

FilesystemIdentity ProbeFilesystem(const MountEntry& mount) {
    FilesystemIdentity identity;
    identity.type = mount.fsType;
    const QByteArray device = DeviceNode(mount);
    // A fuseblk mount names only the FUSE layer, so its real type must come from blkid even when a
    // UUID is already known.
    const bool needType = mount.fsType == QLatin1String("fuseblk");
    // The kernel's own UUID is an RFC 4122 one only for these families; FAT,
    // exFAT and NTFS serials come from the superblock through blkid.
    static const QStringList serialTypes = {u"vfat"_s,  u"msdos"_s, u"fat"_s,
                                            u"exfat"_s, u"ntfs"_s,  u"ntfs3"_s};
    // ext4 may use the ioctl; vfat, ntfs and fuseblk skip it and go to blkid when no by-uuid link
    // names their device.
    const bool kernelUuidUsable = !needType && !serialTypes.contains(mount.fsType);

    identity.uuid = UuidFromByUuidLinks(mount);
    if (identity.uuid.isEmpty() && kernelUuidUsable)
        identity.uuid = UuidFromIoctl(mount.mountPoint);
    // blkid is asked only when there is a device node; a UUID found through a link or the ioctl
    // wins over the probe's.
    if ((identity.uuid.isEmpty() || needType) && !device.isEmpty()) {
        FilesystemIdentity probed = ProbeDevice(device);
        // The cache is tried only when the probe found neither field, for instance when the probe
        // could not open the device.
        if (probed.uuid.isEmpty() && probed.type.isEmpty())
            probed = FromBlkidCache(device);
        if (!probed.type.isEmpty() && needType)
            identity.type = probed.type;
        if (identity.uuid.isEmpty())
            identity.uuid = probed.uuid;
    }
    return identity;
}

quint32 SerialFromUuid(const QString& fsType, const QString& uuid) {
    QString hex;
    // Separators go first: FAT "1A2B-3C4D" becomes "1A2B3C4D".
    for (const QChar c : uuid)
        if (c.isLetterOrNumber())
            hex.append(c);
    bool ok = false;
    quint32 serial = 0;
    const QString type = fsType.toLower();
    if (type == QLatin1String("ntfs") || type == QLatin1String("ntfs3")) {
        // An NTFS UUID is its 64-bit serial as 16 hex digits, and the last eight are the low half:
        // 0123456789ABCDEF gives 0x89ABCDEF.
        if (hex.size() != 16)
            return 0;
        serial = hex.right(8).toUInt(&ok, 16);
    } else {
        if (hex.size() < 8)
            return 0;
        // "1A2B3C4D" gives 0x1A2B3C4D; a letter outside hex makes toUInt fail, and the answer is
        // 0.
        serial = hex.left(8).toUInt(&ok, 16);
    }
    return ok ? serial : 0;
}

quint32 Fnv1a32(const QByteArray& bytes) {
    // FNV's 32-bit offset basis and prime: each byte is XORed in before the multiply, which wraps
    // modulo 2^32.
    quint32 hash = 2166136261u;
    for (const char c : bytes) {
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return hash;
}

} // namespace quorvel
