#pragma once

#include "platform/VolumeTable.h"

#include <QString>

namespace quorvel {

// What a chosen folder is for; each has its own rules by drive kind.
enum class FolderPurpose { Source, Target, RestoreDestination };

// The drive rule for a kind: accept, ask (Yes goes on) or refuse, with the
// text of the question or the refusal.
struct DriveRule {
    enum Action { Accept, Ask, Refuse } action = Accept;
    QString text;
};
DriveRule DriveRuleFor(FolderPurpose purpose, DriveKind kind);

} // namespace quorvel
