#pragma once

#include "config/FolderRules.h"
#include "platform/VolumeTable.h"

#include <QString>

namespace quorvel {

class Prompts;
class WindowStacking;

// Applies the rule for the folder's drive through the prompts; true when the
// folder may be used.
bool ApplyDriveRule(Prompts& prompts, FolderPurpose purpose, const QString& folder,
                    const VolumeTable& volumes = SystemVolumes());
// The same for a rule already made: accepted, asked about or refused.
bool AnswerDriveRule(Prompts& prompts, const DriveRule& rule);

// The folder chooser: starts at path without its last character, refuses a
// folder that is not a local path ("此版软件只支持映射驱动器"), and stores the
// chosen folder with a trailing "/" in path.
bool PickFolder(Prompts& prompts, const QString& caption, QString& path);

// PickFolder with the main window kept out of the chooser's way.
bool ChooseFolder(Prompts& prompts, WindowStacking& stacking, const QString& caption,
                  QString& path);

} // namespace quorvel
