#pragma once

#include <QString>

namespace quorvel {

// 0 when the program may create and change files in folder, otherwise the
// errno that says why not (missing, not a folder, no right, read-only file
// system).
int FolderWriteError(const QString& folder);

} // namespace quorvel
