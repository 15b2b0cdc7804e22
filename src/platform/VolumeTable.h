#pragma once

#include "platform/MountTable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace quorvel {

// The kind of the drive a path lies on, numbered as the program has always
// stored and compared them.
enum class DriveKind {
    Unknown = 0,   // pseudo filesystem, or the kind cannot be told
    NoRootDir = 1, // no mounted volume for the path
    Removable = 2, // the disk's sysfs "removable" flag is set
    Fixed = 3,     // any other block-backed filesystem (loop devices included)
    Remote = 4,    // network filesystem
    CdRom = 5,     // iso9660, udf, or an sr* device
    RamDisk = 6,   // tmpfs, ramfs, zram/ram devices
};

struct DiskSpace {
    qint64 free = -1; // what the user may write
    qint64 total = -1;
    qint64 block = 4096; // the unit space is given out in
};

// The mounted volumes as the program sees them. The system table reads the
// kernel; tests use a fake one behind the same interface.
class VolumeTable {
public:
    virtual ~VolumeTable() = default;
    // The mounted filesystems, pseudo filesystems included, sorted by mount point.
    virtual QList<MountEntry> Mounts() const = 0;
    // The mount a path lies on, if its volume is present.
    virtual std::optional<MountEntry> MountOf(const QString& path) const = 0;
    virtual DriveKind KindOf(const MountEntry& mount) const = 0;
    // The raw 32-bit serial of a volume (before the program's rules), 0 if none.
    virtual quint32 SerialOf(const MountEntry& mount) const = 0;
    virtual DiskSpace SpaceOf(const MountEntry& mount) const = 0;
    // Whether the filesystem of a mount found earlier is still mounted there
    // (not unmounted, nor hidden by another mount on the same point).
    virtual bool StillMounted(const MountEntry& mount) const = 0;
};

class SystemVolumeTable final : public VolumeTable {
public:
    QList<MountEntry> Mounts() const override;
    std::optional<MountEntry> MountOf(const QString& path) const override;
    DriveKind KindOf(const MountEntry& mount) const override;
    quint32 SerialOf(const MountEntry& mount) const override;
    DiskSpace SpaceOf(const MountEntry& mount) const override;
    bool StillMounted(const MountEntry& mount) const override;
};

// The table the program uses.
const VolumeTable& SystemVolumes();

// Rules shared by the real and the fake tables.
bool IsPseudoFilesystem(const QString& fsType);
// The kernel's own interfaces among them (/proc, /sys, /dev …): no place for
// a user's files, whatever the folder's rights say.
bool IsKernelFilesystem(const QString& fsType);
bool IsNetworkFilesystem(const MountEntry& mount);
// The removable-media area a path lies below ("/media", "/run/media" or
// "/mnt"), or the empty text; the area's own folder lies below none.
QString RemovableMediaAreaOf(const QString& path);
// A path below a removable-media area lies on a disk mounted below that area
// (/media/NAME, /media/USER/LABEL, /run/media/USER/LABEL, /mnt/NAME): its
// longest mount point must be the area or lie inside it. When not, the disk is
// not mounted now and the path lies on no volume, whatever lies below it on
// the disk that holds the empty folder.
bool MediaFolderMissing(const QList<MountEntry>& mounts, const QString& path);
// The folders where the user's own disks are mounted, for a folder chooser's
// side bar: the mount points below a removable-media area, in the list's order.
QStringList UserVolumeFolders(const QList<MountEntry>& mounts);
// Whether path is the mount point or lies below it.
bool IsUnderMountPoint(const QString& path, const QString& mountPoint);
// The mount a path lies on, from a list sorted by mount point: the longest
// mount point that is a whole-component prefix of the path; below a
// removable-media area it must be the area or lie inside it.
std::optional<MountEntry> MountOfPathIn(const QList<MountEntry>& mounts, const QString& path);

// Free and total bytes of the filesystem holding folder (statvfs); -1/-1
// when it cannot be measured.
DiskSpace SpaceOfFolder(const QString& folder);

} // namespace quorvel
