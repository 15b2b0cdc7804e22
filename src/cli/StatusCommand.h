#pragma once

#include "cli/ExitCode.h"

namespace quorvel {

// quorvel-cli status: the sources, the target and its disk, the strategy in
// words, the last task with its summary and the next due time.
ExitCode RunStatusCommand();

} // namespace quorvel
