#include "restore/RestoreDestination.h"

#include "platform/FileSystem.h"
#include "platform/FolderAccess.h"
#include "platform/Volumes.h"

#include <QDir>

namespace quorvel {

namespace {

// The folder itself when it exists, else the nearest folder above it that
// does (the restore makes the rest); the empty text for a relative path.
QString NearestExisting(const QString& folder) {
    QString candidate = QDir::cleanPath(folder);
    if (!candidate.startsWith(QLatin1Char('/')))
        return {};
    while (!PathExists(candidate) && candidate != QLatin1String("/"))
        candidate = candidate.left(qMax<qsizetype>(1, candidate.lastIndexOf(QLatin1Char('/'))));
    return candidate;
}

} // namespace

DriveRule RestoreDestinationRule(const QString& folder, const VolumeTable& volumes) {
    const DriveKind kind = DriveKindOfPath(folder, volumes);
    const DriveRule rule = DriveRuleFor(FolderPurpose::RestoreDestination, kind);
    if (rule.action != DriveRule::Refuse ||
        (kind != DriveKind::Unknown && kind != DriveKind::NoRootDir))
        return rule;
    if (const std::optional<MountEntry> mount = volumes.MountOf(folder);
        mount && IsKernelFilesystem(mount->fsType))
        return rule;
    const QString existing = NearestExisting(folder);
    if (existing.isEmpty() || !CheckFolderWritable(existing))
        return rule;
    return {};
}

} // namespace quorvel
