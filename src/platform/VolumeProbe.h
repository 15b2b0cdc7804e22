#pragma once

#include "platform/MountTable.h"

#include <QString>
#include <QtGlobal>

namespace quorvel {

// What the system knows about the filesystem behind a mount.
struct FilesystemIdentity {
    QString type; // the real type (a fuseblk mount is asked of blkid)
    QString uuid; // as blkid writes it: "1A2B-3C4D", "1a2b3c4d-…", 16 hex digits for NTFS
};

// Reads the filesystem identity of a block-backed mount: /dev/disk/by-uuid,
// then FS_IOC_GETFSUUID, then a libblkid probe of the device, then the blkid
// cache. Empty fields where nothing answers.
FilesystemIdentity ProbeFilesystem(const MountEntry& mount);

// The 32-bit volume serial a filesystem UUID stands for: FAT and exFAT the
// eight hex digits of "XXXX-XXXX", NTFS the low 32 bits of its 64-bit serial,
// others the first eight hex digits of the UUID. 0 when there is none.
quint32 SerialFromUuid(const QString& fsType, const QString& uuid);

// 32-bit FNV-1a, used to give network and memory filesystems a stable serial.
quint32 Fnv1a32(const QByteArray& bytes);

} // namespace quorvel
