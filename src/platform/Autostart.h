#pragma once

#include <QString>

namespace quorvel {

// The desktop's autostart entry for the program:
// $XDG_CONFIG_HOME/autostart/QuorvelBackup.desktop (default ~/.config).
QString AutostartEntryPath();

// True exactly when the autostart entry exists.
bool AutostartEnabled();

// Writes the entry starting executable (on) or deletes it (off); answers
// whether the entry exists afterwards.
bool SetAutostart(bool on, const QString& executable);

// The Exec value for a path, quoted as desktop entries require.
QString DesktopExecQuoted(const QString& path);

} // namespace quorvel
