#pragma once

#include "platform/VolumeTable.h"

#include <QString>
#include <QtGlobal>

namespace quorvel {

// Disks are recognised by the 32-bit serial of their volume, never by where
// they are mounted. A root is a mount point; the "drive" of a path is the
// mounted volume it lies on.

// The serial of the volume mounted at root, or 0: only removable, fixed,
// network and RAM volumes count; a serial of FFFF0000 or above is no serial;
// a volume whose total size is not positive (no medium) gives 0.
quint32 VolumeSerialOfRoot(const QString& root, const VolumeTable& volumes = SystemVolumes());
quint32 VolumeSerialOfPath(const QString& path, const VolumeTable& volumes = SystemVolumes());

// The mount point of the first mounted volume (in mount-point order, pseudo
// filesystems skipped) whose serial is serial; the empty text when none is,
// or at once for serial 0.
QString FindDriveBySerial(quint32 serial, const VolumeTable& volumes = SystemVolumes());

// Free and total bytes of the volume of path; -1/-1 when it cannot be measured.
DiskSpace DiskSpaceOfPath(const QString& path, const VolumeTable& volumes = SystemVolumes());

struct DiskUsage {
    qint64 used = 0;
    qint64 total = -1;
};
// Used and total bytes of the volume of path; 0/-1 when it cannot be measured.
DiskUsage DiskUsageOfPath(const QString& path, const VolumeTable& volumes = SystemVolumes());

// The kind of the drive a path lies on; NoRootDir when no volume holds it.
DriveKind DriveKindOfPath(const QString& path, const VolumeTable& volumes = SystemVolumes());

// Whether the volume of an absolute path is present now (the drive of a
// path exists): a path below a removable-media folder (/media/<user>/<name>,
// /run/media/<user>/<name>, /mnt/<name>) needs that folder mounted now; any
// other absolute path needs its first component to exist (a name directly
// below "/" lies on the root volume, which is always there). A relative
// path has no drive.
bool PathVolumePresent(const QString& path, const VolumeTable& volumes = SystemVolumes());
// The same against mounts read before (a run asking for many paths).
bool PathVolumePresent(const QString& path, const QList<MountEntry>& mounts);

// The path itself when it exists, else the nearest folder above it that does;
// the empty text for a relative path.
QString NearestExistingPath(const QString& path);

// The volume a run writes to. It is looked up once and afterwards only
// checked to be still mounted before each measurement, so a disk that went
// away is never mistaken for the folder it leaves on the disk below; a
// network volume is looked up again each time, so it can come back.
class TargetVolume {
public:
    explicit TargetVolume(const VolumeTable& volumes) : volumes_(volumes) {}
    // Free and total bytes of the volume of path; -1/-1 when it cannot be
    // measured or is gone.
    DiskSpace SpaceOf(const QString& path);
    // Whether the volume looked up by SpaceOf is still mounted; false when
    // none was looked up (a network volume never is).
    bool StillMounted() const { return mount_ && volumes_.StillMounted(*mount_); }

private:
    const VolumeTable& volumes_;
    std::optional<MountEntry> mount_;
};

// The names a backup target folder holds: the catalogue copy and the folder
// of the copies (the same names as the catalogue layer writes).
inline constexpr const char* kTargetFolderMarkers[] = {"Quorvel.BackupInfo", "BackupDisk"};

// A path recorded on a disk that is now mounted at newMountPoint: a trailing
// part of the old path that exists under the new mount point, put under it
// (the old mount point is usually gone), or the new mount point itself. The
// longest such folder that holds one of kTargetFolderMarkers wins; when none
// does, the longest that exists; the new mount point when no part exists. A
// trailing "/" is kept.
QString RelocatePathToMount(const QString& oldPath, const QString& newMountPoint);

// The folders below the mount point of a folder recorded on a disk that is
// now mounted at mountPoint (the recorded folder relocated when the disk
// was mounted elsewhere then).
QStringList FoldersBelowMount(const QString& recordedFolder, const QString& mountPoint);

} // namespace quorvel
