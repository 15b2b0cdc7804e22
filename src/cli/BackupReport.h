#pragma once

#include "cli/ExitCode.h"
#include "engine/BackupOutcome.h"

namespace quorvel {

// The exit status of a backup that went as outcome says.
ExitCode BackupExitCode(const BackupOutcome& outcome);

// Tells how a backup went, run here or by the desktop program: the summary
// and the files not backed up on standard output, why it ended short on
// standard error. Answers the exit status.
ExitCode ReportBackup(const BackupOutcome& outcome);

} // namespace quorvel
