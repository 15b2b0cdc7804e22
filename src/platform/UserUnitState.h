#pragma once

#include <QString>

namespace quorvel {

// Whether a systemd user unit is enabled for the user.
enum class UserUnitState { Enabled, Disabled, Unknown };

// Asks "systemctl --user is-enabled unit", waiting at most timeoutMs; where
// systemctl cannot answer, looks for the unit's link under
// $XDG_CONFIG_HOME/systemd/user/<wants>/ (Unknown when the folder is
// missing too).
UserUnitState QueryUserUnit(const QString& unit, const QString& wants, int timeoutMs = 2000);

} // namespace quorvel
