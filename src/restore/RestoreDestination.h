#pragma once

#include "config/FolderRules.h"
#include "platform/VolumeTable.h"

#include <QString>

namespace quorvel {

// Whether a folder may take restored files, and the text of a refusal. A
// restore needs a folder it can write in (or make, below the nearest folder
// that exists), not a disk the program recognises: a volume it cannot tell
// (a chroot, where "/" is no mount point; an overlay root in a container) is
// accepted when the folder can be written. Optical discs and RAM disks keep
// their refusals, and so do the kernel's own filesystems (/proc, /sys …).
DriveRule RestoreDestinationRule(const QString& folder,
                                 const VolumeTable& volumes = SystemVolumes());

} // namespace quorvel
