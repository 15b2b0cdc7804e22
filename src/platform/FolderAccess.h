#pragma once

#include "platform/Result.h"

#include <QString>

namespace quorvel {

// Whether the program may create and change files in folder; the error says
// why not (missing, not a folder, no right, read-only file system).
Result<void> CheckFolderWritable(const QString& folder);

} // namespace quorvel
