#pragma once

#include "engine/CopyDecision.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel {

class Folder;
class NewestByPath;

// A file a backup would copy now, and why: no copy recorded (None) or the
// recorded one out of date (OutOfDate).
struct PreviewFile {
    QString path;
    qint64 size = 0;
    RecordState state = RecordState::None;
};

// What a backup would copy, found by the backup's own rules: the enabled
// sources walked in list order, folders entered, links and special files
// passed by, each regular file compared with the catalogue's newest record
// of its path. Nothing is opened for writing and nothing is logged.
class BackupPreview {
public:
    explicit BackupPreview(const NewestByPath& recorded) : recorded_(recorded) {}

    // Every enabled source of the stored list (">" or "<", path and "|").
    void ScanSources(const QString& sourceList);

    const QList<PreviewFile>& Files() const { return files_; }
    qint64 Bytes() const { return bytes_; }
    // What could not be read: a backup would report these as failed.
    const QStringList& Unreadable() const { return unreadable_; }

private:
    void ScanFolder(const Folder& folder, const QString& folderPath);

    const NewestByPath& recorded_;
    QList<PreviewFile> files_;
    qint64 bytes_ = 0;
    QStringList unreadable_;
};

} // namespace quorvel
