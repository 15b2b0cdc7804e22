#pragma once

#include "catalogue/SqlCipherDatabase.h"
#include "engine/BackupRecords.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace quorvel::bench {

// Adds recorded files to a catalogue file in one transaction through prepared
// statements, writing the very rows the engine's RecordBackupFile writes
// (BulkIdentityCheck compares them): a catalogue of a million files is then
// made in seconds instead of hours.
class BulkRecorder {
public:
    // Opens the catalogue with the installation's password and begins the
    // transaction. Throws CatalogueError.
    explicit BulkRecorder(const QString& catalogueFile);
    ~BulkRecorder(); // rolls back what was not committed
    BulkRecorder(const BulkRecorder&) = delete;
    BulkRecorder& operator=(const BulkRecorder&) = delete;

    // The TaskLog row of a task's first copied file from pair.sourceFolder to
    // the disk vol, numbered after the highest task number.
    void BeginTask(const QDateTime& start, const QString& vol, const FolderPair& pair);
    // One BackupLog row for a file copied in the task begun last.
    void Add(const QString& sourcePath, qint64 size, const QDateTime& writeTime);
    void Commit();

private:
    SqlCipherDatabase db_;
    std::unique_ptr<SqlStatement> insertFile_;
    FolderPair pair_;
    qint64 taskNumber_ = -1;
    bool open_ = false;
};

} // namespace quorvel::bench
