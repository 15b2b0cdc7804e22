#pragma once

#include "cli/ExitCode.h"

#include <QString>
#include <QStringList>

namespace quorvel {

// Reads the command line (the program's name first), runs the command and
// answers the exit status. Errors are one line each on standard error.
ExitCode RunCommandLine(const QStringList& arguments);

// The help of a command ("" for the program's own), in Chinese; the empty
// text for a command that does not exist.
QString HelpText(const QString& command);

} // namespace quorvel
