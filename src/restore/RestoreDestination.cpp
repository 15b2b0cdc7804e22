/*
 * Decides whether a folder may take restored files: the drive rule for its kind stands, except
 * that a refusal for a volume of Unknown or NoRootDir kind is lifted when the volume is no kernel
 * filesystem and the nearest existing folder is writable.
 */
#include "restore/RestoreDestination.h"

#include "platform/FolderAccess.h"
#include "platform/Volumes.h"

namespace quorvel {

DriveRule RestoreDestinationRule(const QString& folder, const VolumeTable& volumes) {
    const DriveKind kind = DriveKindOfPath(folder, volumes);
    const DriveRule rule = DriveRuleFor(FolderPurpose::RestoreDestination, kind);
    if (rule.action != DriveRule::Refuse ||
        (kind != DriveKind::Unknown && kind != DriveKind::NoRootDir))
        return rule;
    if (const std::optional<MountEntry> mount = volumes.MountOf(folder);
        mount && IsKernelFilesystem(mount->fsType))
        return rule;
    // The restore makes what is missing below the nearest folder that exists.
    const QString existing = NearestExistingPath(folder);
    if (existing.isEmpty() || !CheckFolderWritable(existing))
        return rule;
    return {};
}

} // namespace quorvel
