/*
 * Decides whether a folder may be used from the kind of drive it lies on, and lets the user pick a
 * folder. ApplyDriveRule finds the drive kind through the volume table and hands the resulting
 * rule to AnswerDriveRule. ChooseFolder runs PickFolder between making the main window a normal
 * window and restoring its stay-on-top state.
 */
#include "engine/FolderChoice.h"

#include "engine/Prompts.h"
#include "engine/WindowStacking.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

namespace quorvel {

bool ApplyDriveRule(Prompts& prompts, FolderPurpose purpose, const QString& folder,
                    const VolumeTable& volumes) {
    return AnswerDriveRule(prompts, DriveRuleFor(purpose, DriveKindOfPath(folder, volumes)));
}

bool AnswerDriveRule(Prompts& prompts, const DriveRule& rule) {
    switch (rule.action) {
    case DriveRule::Accept:
        return true;
    case DriveRule::Ask:
        // Only an explicit Yes accepts; the question defaults to No.
        return prompts.ShowMessage({QStringLiteral("提示"), rule.text, PromptIcon::Question,
                                    Yes | No, No, true}) == Yes;
    case DriveRule::Refuse:
        prompts.Refuse(rule.text);
        return false;
    }
    // Reached only for an action outside the three handled, which is treated as refused.
    return false;
}

bool PickFolder(Prompts& prompts, const QString& caption, QString& path) {
    // The start is path without its final character, so "/data/backup/" starts the chooser at
    // "/data/backup"; an empty path gives an empty start.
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
    // The window is restored whether or not a folder was chosen.
    stacking.MakeNormalWindow();
    const bool chosen = PickFolder(prompts, caption, path);
    stacking.RestoreStayOnTop();
    return chosen;
}

} // namespace quorvel
