#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <ctime>

namespace quorvel {

// Size of the file as the filesystem reports it (no handle opened); -1 when
// it cannot be read.
qint64 FileSize64(const QString& path);

// Removes a file before it is replaced: 0 removed or missing, 2 its
// permissions could not be made writable, 1 it could not be deleted.
int RemoveFile(const QString& path);

// A file time (UTC seconds and nanoseconds) as local time in whole seconds;
// an invalid date-time when it cannot be converted.
QDateTime FileTimeToDateTime(std::time_t seconds, long nanoseconds = 0);

// The last-write time of a file (not following a final link), by
// FileTimeToDateTime; invalid when it cannot be read.
QDateTime FileWriteTime(const QString& path);

} // namespace quorvel
