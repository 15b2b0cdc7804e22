#pragma once

#include <QString>

namespace quorvel {

// The desktop's autostart entry for the program:
// $XDG_CONFIG_HOME/autostart/QuorvelBackup.desktop (default ~/.config).
QString AutostartEntryPath();

// True exactly when the autostart entry exists.
bool AutostartEnabled();

// Writes the entry starting executable (on) or deletes it (off). Answers 0
// when that is done, otherwise the errno of the step that failed; the entry
// is then left as it was. A missing entry counts as deleted.
int SetAutostart(bool on, const QString& executable);

// The Exec value for a path, quoted as desktop entries require.
QString DesktopExecQuoted(const QString& path);

} // namespace quorvel
