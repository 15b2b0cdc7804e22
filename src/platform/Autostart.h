#pragma once

#include <QString>

namespace quorvel {

// The desktop's autostart entry for the program:
// $XDG_CONFIG_HOME/autostart/QuorvelBackup.desktop (default ~/.config).
QString AutostartEntryPath();

// True exactly when the autostart entry exists.
bool AutostartEnabled();

} // namespace quorvel
