#pragma once

#include "cli/ExitCode.h"

#include <QString>

namespace quorvel {

// quorvel-cli versions: every recorded copy of a file, or of each file below
// a folder, newest first: the task's start, size, last-write time, disk and
// whether the disk is connected now; as text or (json) as UTF-8 JSON.
ExitCode RunVersionsCommand(const QString& path, bool json);

} // namespace quorvel
