/*
 * Decides, for each folder purpose and drive kind, whether the folder is accepted, needs the
 * user's confirmation, or is refused.
 */
#include "config/FolderRules.h"

namespace quorvel {

DriveRule DriveRuleFor(FolderPurpose purpose, DriveKind kind) {
    // This indexes the text arrays below, which are ordered like FolderPurpose: Source, Target,
    // RestoreDestination.
    const int column = int(purpose);
    auto refuse = [](const char* text) {
        return DriveRule{DriveRule::Refuse, QString::fromUtf8(text)};
    };
    switch (kind) {
    case DriveKind::Unknown:
    // An unidentified drive is refused as a target or restore destination, but accepted as a
    // source.
    case DriveKind::NoRootDir:
        if (purpose == FolderPurpose::Target)
            return refuse("备份目标磁盘不能正确识别!");
        if (purpose == FolderPurpose::RestoreDestination)
            return refuse("恢复目标磁盘不能正确识别!");
        return {};
    case DriveKind::Removable:
        // Removable and network drives need confirmation only as a source. As a target or restore
        // destination they are accepted.
        if (purpose == FolderPurpose::Source)
            return {DriveRule::Ask, QStringLiteral("最好不要选择移动设备作为备份源\a\n是否继续")};
        return {};
    case DriveKind::Remote:
        if (purpose == FolderPurpose::Source)
            return {DriveRule::Ask, QStringLiteral("最好不要选择网络映射盘作为备份源\a\n是否继续")};
        return {};
    // Optical and RAM disks are refused for all three purposes.
    case DriveKind::CdRom: {
        const char* texts[] = {"不可以选择光盘作为备份源!", "不可以选择光盘作为备份目标!",
                               "不可以选择光盘作为恢复目标!"};
        return refuse(texts[column]);
    }
    case DriveKind::RamDisk: {
        const char* texts[] = {"不可以选择虚拟内存磁盘作为备份源!",
                               "不可以选择虚拟内存磁盘作为备份目标!",
                               "不可以选择虚拟内存磁盘作为恢复目标!"};
        return refuse(texts[column]);
    }
    case DriveKind::Fixed:
        // Fixed drives, like any kind not listed, are accepted.
        break;
    }
    return {};
}

} // namespace quorvel
