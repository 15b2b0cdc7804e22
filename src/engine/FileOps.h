#pragma once

#include <QString>
#include <QtGlobal>

namespace quorvel {

// Size of the file as the filesystem reports it (no handle opened); -1 when
// it cannot be read.
qint64 FileSize64(const QString& path);

// Removes a file before it is replaced: 0 removed or missing, 2 its
// permissions could not be made writable, 1 it could not be deleted.
int RemoveFile(const QString& path);

} // namespace quorvel
