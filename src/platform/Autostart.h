#pragma once

#include "platform/Result.h"

#include <QString>

namespace quorvel {

// The desktop's autostart entry for the program:
// $XDG_CONFIG_HOME/autostart/QuorvelBackup.desktop (default ~/.config).
QString AutostartEntryPath();

// True exactly when the autostart entry exists.
bool AutostartEnabled();

// Writes the entry starting executable (on) or deletes it (off). When a step
// fails the entry is left as it was. A missing entry counts as deleted.
Result<void> ChangeAutostart(bool on, const QString& executable);
// The same, answering 0 or the errno of the step that failed. Kept for
// callers above until they move.
int SetAutostart(bool on, const QString& executable);

// The Exec value for a path, quoted as desktop entries require.
QString DesktopExecQuoted(const QString& path);

} // namespace quorvel
