#pragma once

#include "platform/Result.h"

#include <QString>

namespace quorvel {

// The desktop's autostart entry for the program, named by the application ID:
// $XDG_CONFIG_HOME/autostart/org.quorvel.QuorvelBackup.desktop (default
// ~/.config).
QString AutostartEntryPath();
// The name versions up to 3.0 wrote the entry under
// ($XDG_CONFIG_HOME/autostart/QuorvelBackup.desktop). An entry there is the
// same setting: it is read when the new one is missing, and replaced by the
// new one when the user changes the setting.
QString LegacyAutostartEntryPath();

// True when the entry exists and the desktop has not switched it off: not
// Hidden=true and not X-GNOME-Autostart-enabled=false, as session settings
// write them.
bool AutostartEnabled();

// Writes the entry starting executable (on) or deletes it (off); the entry
// under the old name is deleted either way. A QUORVEL_HOME of this process is
// kept in the entry's Exec, so a portable start comes back to its folder.
// When a step fails the entry is left as it was. A missing entry counts as
// deleted.
Result<void> ChangeAutostart(bool on, const QString& executable);
// The same, answering 0 or the errno of the step that failed. Kept for
// callers above until they move.
int SetAutostart(bool on, const QString& executable);

// The Exec value for a path, quoted as desktop entries require.
QString DesktopExecQuoted(const QString& path);

// The value of key in the [Desktop Entry] group of a desktop entry's text,
// with the string escapes (\s \n \t \r \\) undone; empty when it is missing.
QString DesktopEntryValue(const QByteArray& text, const QString& key);

} // namespace quorvel
