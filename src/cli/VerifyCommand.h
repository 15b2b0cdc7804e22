#pragma once

#include "cli/ExitCode.h"
#include "cli/TerminalProgress.h"

#include <optional>

namespace quorvel {

// quorvel-cli verify: every file's newest copy on each mounted backup disk
// (or on disk number disk alone) is there with its recorded size and
// last-write time; with readThrough each is also read to its end.
ExitCode RunVerifyCommand(std::optional<int> disk, bool readThrough, ProgressStyle progress);

} // namespace quorvel
