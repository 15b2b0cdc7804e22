#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <map>

namespace quorvel {

// One chosen file and its newest recorded copy.
struct RestoreFile {
    QString SourcePath;   // where it was backed up from
    QString StoredPath;   // where the copy lies: DestDir + StoredPathOf(SourcePath, …)
    QString SourceFolder; // the backup source folder the file was found below
    QString DestDir;      // the target folder the copy was written to
    qint64 Size = 0;      // the size recorded with the copy
    QString FileTime;     // the last-write time recorded with it, catalogue text
    QByteArray Digest;    // the digest recorded with it (ContentDigest); empty when none
};

// A chosen file whose copy is read from the catalogue only when the restore
// reaches it, a small batch at a time: the plan of a large restore stays
// small.
struct PlannedCopy {
    qint64 rowId = 0;         // its BackupLog row (BackupLog.ID)
    qint64 taskId = 0;        // the TaskLog row (TaskLog.ID) the copy was recorded with
    bool newestOnDisk = true; // no newer copy of its path on its disk: it lies in the mirror
};

// The chosen files that lie on one backup disk: those read already, in the
// order they were met, then those planned, in the order they were recorded.
struct RevertInfo {
    QList<RestoreFile> Files;
    QList<PlannedCopy> Planned;
};

// The chosen files by the volume serial of their disk, ascending.
using RestoreByDisk = std::map<quint32, RevertInfo>;

// One backup disk to restore from.
struct RevertInfoReady {
    quint32 VolumeSerial = 0;
    int DiskNumber = 0; // DiskMarkSN; 0 when the register has no row for the disk
    // Where the disk is mounted now (the mount point stands where a drive
    // letter stood); empty when it was not found.
    QString DriveLetter;
    QList<RestoreFile> Files;
    QList<PlannedCopy> Planned;
    qsizetype FileCount() const { return Files.size() + Planned.size(); }
};

// The disks a restore works through, from the front: those mounted at
// selection time first (descending serial), then the others (ascending).
using RestoreQueue = QList<RevertInfoReady>;

} // namespace quorvel
