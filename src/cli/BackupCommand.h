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

// quorvel-cli backup --dry-run: each file the backup would copy, with its
// size and whether it is new or changed, found by the backup's own rules
// against the catalogue's records; nothing is written anywhere and the
// target disk need not be connected.
ExitCode RunBackupDryRun();

} // namespace quorvel
