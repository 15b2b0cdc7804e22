#pragma once

#include "cli/ExitCode.h"

namespace quorvel {

// quorvel-cli disks: the disk register as the label view shows it, as text
// or (json) as UTF-8 JSON.
ExitCode RunDisksCommand(bool json);

} // namespace quorvel
