#pragma once

#include "catalogue/CatalogueStore.h"

#include <QString>
#include <QtGlobal>

namespace quorvel::test {

// Writes rows straight into a catalogue, as backups would have left them.
class CatalogueRows {
public:
    explicit CatalogueRows(const QString& connectionString = CatalogueConnectionString())
        : connection_(connectionString) {}

    void Exec(const QString& sql) const;
    // A task: one source folder copied to destDir on the disk with serial.
    void AddTask(int number, const QString& backupTime, quint32 serial, const QString& sourDir,
                 const QString& destDir) const;
    // A copied file of a task; relativePath begins and ends with "/".
    void AddFile(int task, const QString& relativePath, const QString& name, qint64 size,
                 const QString& fileTime = QStringLiteral("2024-01-02 03:04:05")) const;
    void AddDisk(int number, quint32 serial) const;

private:
    QString connection_;
};

} // namespace quorvel::test
