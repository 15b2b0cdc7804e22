#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

namespace quorvel::test {

// What a file holds, read by the bytes of its path without following a link.
struct FileState {
    QByteArray content;
    qint64 mtime = -1;
    bool regular = false;
    bool operator==(const FileState& other) const = default;
};

FileState ReadFileState(const QString& path);

// Every regular file below a folder, keyed by its path relative to the folder
// or by its full path.
enum class SnapshotKeys { Relative, FullPath };
QMap<QString, FileState> SnapshotTree(const QString& folder,
                                      SnapshotKeys keys = SnapshotKeys::Relative);

// Removes a folder and everything in it; QTemporaryDir cannot remove names
// that are not UTF-8.
void RemoveTree(const QString& folder);

// Sets a file's modification time to a number of hours after 2020-01-01 00:00
// local time.
void StampHoursAfter2020(const QString& path, int hours);

} // namespace quorvel::test
