#pragma once

#include "platform/VolumeTable.h"

#include <QString>

namespace quorvel {

class Prompts;

// Keeps the main window out of the way of a modal dialog: a normal window
// while it is open, then back to its stay-on-top option.
class WindowStacking {
public:
    virtual ~WindowStacking() = default;
    virtual void MakeNormalWindow() = 0;
    virtual void RestoreStayOnTop() = 0;
};

// What a chosen folder is for; each has its own rules by drive kind.
enum class FolderPurpose { Source, Target, RestoreDestination };

// The drive rule for a kind: accept, ask (Yes goes on) or refuse, with the
// text of the question or the refusal.
struct DriveRule {
    enum Action { Accept, Ask, Refuse } action = Accept;
    QString text;
};
DriveRule DriveRuleFor(FolderPurpose purpose, DriveKind kind);

// Applies the rule for the folder's drive through the prompts; true when the
// folder may be used.
bool ApplyDriveRule(Prompts& prompts, FolderPurpose purpose, const QString& folder,
                    const VolumeTable& volumes = SystemVolumes());

// The folder chooser: starts at path without its last character, refuses a
// folder that is not a local path ("此版软件只支持映射驱动器"), and stores the
// chosen folder with a trailing "/" in path.
bool PickFolder(Prompts& prompts, const QString& caption, QString& path);

// PickFolder with the main window kept out of the chooser's way.
bool ChooseFolder(Prompts& prompts, WindowStacking& stacking, const QString& caption,
                  QString& path);

} // namespace quorvel
