#pragma once

#include "cli/ConsolePrompts.h"
#include "cli/ExitCode.h"
#include "cli/TerminalProgress.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

struct RestoreCommandOptions {
    QStringList paths; // files and folders as backed up; none: everything
    QString toFolder;  // empty: back to the original places
    // The state to go back to (UTC nanoseconds, the last one it takes in);
    // nothing: the newest copies.
    std::optional<qint64> asOfNs;
    OverwriteRule overwrite = OverwriteRule::Ask;
    bool dryRun = false; // only list what would be restored, and where
    ProgressStyle progress = ProgressStyle::None;
};

// quorvel-cli restore: the newest copies (or those of a past moment) of the
// chosen files and folders,
// planned by backup disk and restored as the window restores them. Disks
// that are not mounted are listed and skipped.
ExitCode RunRestoreCommand(const RestoreCommandOptions& options);

} // namespace quorvel
