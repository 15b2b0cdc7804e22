#pragma once

#include "cli/ExitCode.h"

namespace quorvel {

// quorvel-cli init: the program folder (private to the user) and the
// catalogue in it with the default settings stored, the only command that
// makes a catalogue. One already there is checked and left as it is.
ExitCode RunInitCommand();

} // namespace quorvel
