#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel::test {

// Leaves beside the catalogue at path the write-ahead log a crash would
// leave: one that holds a committed change (statement, plain SQLite) that a
// later opening would read into whatever file then bears the name. Answers
// false when no log could be captured.
bool LeaveStaleWriteAheadLog(const QString& path, const QString& password, const char* statement);

} // namespace quorvel::test
