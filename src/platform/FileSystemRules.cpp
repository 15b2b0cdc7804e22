/*
 * Decides what a mounted filesystem can hold. It names the family from its type text and, for
 * fuseblk, from the probed type. FileSystemRules then answers size, name and time limits only for
 * Fat and Exfat; Other accepts everything.
 */
#include "platform/FileSystemRules.h"

#include "platform/VolumeProbe.h"

#include <QStringList>

namespace quorvel {

namespace {

// 4 GiB less one byte, 4294967295.
constexpr qint64 kFatLargestFile = (qint64(1) << 32) - 1;
constexpr int kFirstFatYear = 1980;
constexpr int kLastFatYear = 2107;

} // namespace

qint64 FileSystemRules::LargestFile() const {
    return family == FileSystemFamily::Fat ? kFatLargestFile : -1;
}

bool FileSystemRules::AcceptsName(const QByteArray& name) const {
    if (family == FileSystemFamily::Other)
        return true;
    for (const char c : name) {
        // The cast to uchar lets bytes from 0x80 up, such as UTF-8, pass; only control bytes fail
        // here.
        if (uchar(c) < 0x20)
            return false;
        switch (c) {
        case '"':
        case '*':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '\\':
        case '|':
            return false;
        default:
            break;
        }
    }
    return true;
}

bool FileSystemRules::KeepsTime(std::time_t seconds) const {
    if (family == FileSystemFamily::Other)
        return true;
    std::tm local{};
    // The check is done in local time, using the process time zone, because these families store
    // local times. A time it cannot convert is refused.
    if (::localtime_r(&seconds, &local) == nullptr)
        return false;
    const int year = local.tm_year + 1900;
    if (year < kFirstFatYear || year > kLastFatYear)
        return false;
    // exFAT keeps odd seconds; on Fat 12:00:07 is refused.
    return family != FileSystemFamily::Fat || local.tm_sec % 2 == 0;
}

FileSystemFamily FileSystemFamilyOf(const QString& type) {
    const QString lower = type.toLower();
    if (lower == QLatin1String("vfat") || lower == QLatin1String("msdos") ||
        lower == QLatin1String("fat") || lower == QLatin1String("fat12") ||
        lower == QLatin1String("fat16") || lower == QLatin1String("fat32") ||
        lower == QLatin1String("fuse.fusefat") || lower == QLatin1String("fusefat"))
        return FileSystemFamily::Fat;
    if (lower == QLatin1String("exfat") || lower == QLatin1String("fuse.exfat") ||
        lower == QLatin1String("fuse.exfat-fuse"))
        return FileSystemFamily::Exfat;
    return FileSystemFamily::Other;
}

FileSystemRules FileSystemRulesOf(const MountEntry& mount) {
    FileSystemRules rules;
    rules.family = FileSystemFamilyOf(mount.fsType);
    if (rules.family == FileSystemFamily::Other && mount.fsType == QLatin1String("fuseblk"))
        rules.family = FileSystemFamilyOf(ProbeFilesystem(mount).type);
    static const QStringList keepTimes = {
        QStringLiteral("ext2"), QStringLiteral("ext3"),  QStringLiteral("ext4"),
        QStringLiteral("xfs"),  QStringLiteral("btrfs"), QStringLiteral("f2fs"),
        QStringLiteral("jfs"),  QStringLiteral("tmpfs"), QStringLiteral("bcachefs")};
    // Matches the mount's own type text exactly, so a fuseblk mount stays false even after
    // probing.
    rules.renameKeepsTimes = keepTimes.contains(mount.fsType);
    return rules;
}

} // namespace quorvel
