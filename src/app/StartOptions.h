#pragma once

#include <optional>

namespace quorvel {

// The desktop program's own options, read before any window system is
// touched: --help and --version print to standard output and the start ends
// with 0, with or without a display. Without them, a start with no display
// to open a window on says so in Chinese on standard error and ends with 1.
// Answers the exit code when the start ends here; nothing when the program
// goes on (Qt's own options such as -platform are left to the application).
std::optional<int> HandleStartOptions(int argc, char** argv);

} // namespace quorvel
