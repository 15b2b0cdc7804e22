#pragma once

#include "cli/ExitCode.h"
#include "cli/TerminalProgress.h"

namespace quorvel {

// quorvel-cli backup: one backup with the stored settings, as "立即备份" runs
// it. While the desktop program runs, it runs the backup and this waits for
// the end; otherwise the backup runs here, holding the instance lock and the
// program folder's lock so that no other writer starts meanwhile. ifDue:
// only when the schedule owes a backup; otherwise nothing is done, quietly.
ExitCode RunBackupCommand(ProgressStyle style, bool ifDue = false);

} // namespace quorvel
