#pragma once

namespace quorvel {

// With TZ unset, the C library looks at /etc/localtime again on every local
// time conversion (a stat each, several per file in a restore or a check).
// A short-lived command pins the zone the system has at its start by naming
// that file in TZ; a TZ the user set is left as it is.
void PinSystemTimeZone();

} // namespace quorvel
