#pragma once

#include "cli/ExitCode.h"

#include <QString>

namespace quorvel {

// quorvel-cli rebuild FOLDER: the catalogue rebuilt from the copy a backup
// left in FOLDER ("Quorvel.BackupInfo"), under the rules of the window's
// rebuild: only a readable, sound catalogue of the current kind replaces the
// live one, and its settings are loaded. Needs the instance lock: not while
// the desktop program or a backup runs.
ExitCode RunRebuildCommand(const QString& folder);

} // namespace quorvel
