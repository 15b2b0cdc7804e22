#include "FolderRules.h"

#include "app/Prompts.h"
#include "engine/Volumes.h"
#include "platform/FileSystem.h"

namespace quorvel {

DriveRule DriveRuleFor(FolderPurpose purpose, DriveKind kind) {
    const int column = int(purpose);
    auto refuse = [](const char* text) {
        return DriveRule{DriveRule::Refuse, QString::fromUtf8(text)};
    };
    switch (kind) {
    case DriveKind::Unknown:
    case DriveKind::NoRootDir:
        if (purpose == FolderPurpose::Target)
            return refuse("备份目标磁盘不能正确识别!");
        if (purpose == FolderPurpose::RestoreDestination)
            return refuse("恢复目标磁盘不能正确识别!");
        return {};
    case DriveKind::Removable:
        if (purpose == FolderPurpose::Source)
            return {DriveRule::Ask, QStringLiteral("最好不要选择移动设备作为备份源\a\n是否继续")};
        return {};
    case DriveKind::Remote:
        if (purpose == FolderPurpose::Source)
            return {DriveRule::Ask, QStringLiteral("最好不要选择网络映射盘作为备份源\a\n是否继续")};
        return {};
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
        break;
    }
    return {};
}

bool ApplyDriveRule(Prompts& prompts, FolderPurpose purpose, const QString& folder,
                    const VolumeTable& volumes) {
    const DriveRule rule = DriveRuleFor(purpose, DriveKindOfPath(folder, volumes));
    switch (rule.action) {
    case DriveRule::Accept:
        return true;
    case DriveRule::Ask:
        return prompts.ShowMessage({QStringLiteral("提示"), rule.text, PromptIcon::Question,
                                    Yes | No, No, true}) == Yes;
    case DriveRule::Refuse:
        prompts.Refuse(rule.text);
        return false;
    }
    return false;
}

bool PickFolder(Prompts& prompts, const QString& caption, QString& path) {
    const QString start = path.isEmpty() ? QString() : path.left(path.size() - 1);
    const QString chosen = prompts.ChooseFolder(caption, start);
    if (chosen.isEmpty())
        return false;
    // Only folders of the local file system (mounted shares included) will do.
    if (!chosen.startsWith(QLatin1Char('/'))) {
        prompts.Inform(QStringLiteral("此版软件只支持映射驱动器"));
        return false;
    }
    path = WithTrailingSlash(chosen);
    return true;
}

bool ChooseFolder(Prompts& prompts, WindowStacking& stacking, const QString& caption,
                  QString& path) {
    stacking.MakeNormalWindow();
    const bool chosen = PickFolder(prompts, caption, path);
    stacking.RestoreStayOnTop();
    return chosen;
}

} // namespace quorvel
