#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <ctime>

namespace quorvel {

// Size of the file as the filesystem reports it (no handle opened); -1 when
// it cannot be read.
qint64 FileSize64(const QString& path);

// Writes every byte to fd, again after an interruption; fails when a write
// does (ENOSPC when the system takes nothing more).
Result<void> WriteAll(int fd, const char* data, qsizetype size);

// One read from fd into data, again after an interruption: the bytes read,
// 0 at the end of the file.
Result<qsizetype> ReadSome(int fd, char* data, qsizetype size);

// The first count bytes of the file at path (fewer when it is shorter).
Result<QByteArray> ReadFileStart(const QString& path, qsizetype count);

// What removing a file before it is replaced came to; the numbers are the
// ones the program has always reported.
enum class RemoveResult {
    Removed = 0,          // removed, or there was nothing to remove
    DeleteFailed = 1,     // it could not be deleted
    AttributesFailed = 2, // its permissions could not be made writable
};
RemoveResult RemoveFile(const QString& path);

// A file time (UTC seconds and nanoseconds) as local time in whole seconds;
// an invalid date-time when it cannot be converted.
QDateTime FileTimeToDateTime(std::time_t seconds, long nanoseconds = 0);

// A file time as the local date and time in whole seconds, written as the
// number yyyymmddhhnnss (how change detection compares it with the recorded
// text); -1 when it cannot be converted.
qint64 LocalTimeKey(std::time_t seconds);

// The last-write time of a file (not following a final link), by
// FileTimeToDateTime; invalid when it cannot be read.
QDateTime FileWriteTime(const QString& path);

} // namespace quorvel
