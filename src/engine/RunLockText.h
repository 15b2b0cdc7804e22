#pragma once

#include "platform/ProgramFolderLock.h"

#include <QString>

namespace quorvel {

// The names the program folder's lock note gives its holders.
inline constexpr char kDesktopLockHolder[] = "Quorvel文件快备";
inline constexpr char kCommandLineBackupLockHolder[] = "quorvel-cli backup";

// Who holds the lock, for the user: "quorvel-cli backup（进程 1234）", or
// "另一个程序" when its note is missing.
QString RunLockHolderText(const ProgramFolderLock::Holder& holder);

// Why a command-line run that would write the catalogue of folder cannot
// start: what it would do (e.g. "备份"), who holds the lock, or that there
// is no lock file to be had.
QString RunLockRefusal(const QString& folder, const QString& task,
                       ProgramFolderLock::Outcome outcome);

} // namespace quorvel
