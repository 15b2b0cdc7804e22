#pragma once

#include "catalogue/CatalogueStore.h"
#include "platform/VolumeTable.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// The state shown for a backup disk that no mounted volume carries.
inline constexpr char kDiskNotMountedText[] = "未连接在系统中";

// One backup disk of the register as the disk list shows it.
struct DiskListRow {
    int number = 0;     // DiskMarkSN
    QString numberText; // "0007"
    QString stateText;  // the mount point where the disk is now, or kDiskNotMountedText
};

// Every disk of the register in number order, each with the place where it
// is mounted now. Nothing when the register cannot be read; the statement
// then goes to the debug log.
std::optional<QList<DiskListRow>>
ReadDiskList(const VolumeTable& volumes = SystemVolumes(),
             const QString& connectionString = CatalogueConnectionString());

// The eight texts of a disk's label, in this order: number, serial with its
// dash, first and last backup time, file count, size of the backup files,
// capacity and used space; the file count tells the older copies apart
// (FileCountText). Empty when the disk has no row or the register
// cannot be read (the statement then goes to the debug log).
QStringList ReadDiskLabel(int number,
                          const QString& connectionString = CatalogueConnectionString());

// One row of the register as stored.
struct DiskRecord {
    int number = 0;         // DiskMarkSN
    QString diskVol;        // the serial as eight hexadecimal digits
    QDateTime firstBackup;  // BeginBackupTime; invalid when it cannot be read
    QDateTime lastBackup;   // EndBackupTime; likewise
    int files = 0;          // BackupFileNumber
    qint64 backupBytes = 0; // AllFileSize
    qint64 diskBytes = 0;   // DiskSize
    qint64 usedBytes = 0;   // DiskUseSize
    // Older copies kept below Quorvel.Versions (counted from the copies'
    // rows: not in BackupFileNumber, which counts each path once).
    qint64 olderCopies = 0;
};

// The number of older copies on each disk by its serial: the rows of a disk
// beyond one per path. Nothing when the catalogue cannot be read (the
// statement then goes to the debug log).
std::optional<QHash<quint32, qint64>>
ReadOlderCopyCounts(const QString& connectionString = CatalogueConnectionString());

// A disk's file count as shown: "N", or "N（另有旧版本 M 个）" when older
// copies are kept.
QString FileCountText(qint64 files, qint64 olderCopies);

// Whether a read of the register also counts each disk's older copies (a
// pass over every recorded copy).
enum class OlderCopyCount { Counted, Skipped };

// Every row of the register in number order (olderCopies 0 when skipped).
// Nothing when the register cannot be read; the statement then goes to the
// debug log.
std::optional<QList<DiskRecord>>
ReadDiskRecords(const QString& connectionString = CatalogueConnectionString(),
                OlderCopyCount older = OlderCopyCount::Counted);

// How many texts a label has, and the captions of its rows 1 to 7 (row 0,
// the number, follows its own heading in the label's header band).
inline constexpr int kDiskLabelTextCount = 8;
QStringList DiskLabelCaptions();

// The serial of a register row as the label shows it: 1234ABCD → 1234-ABCD.
QString LabelSerialText(const QString& diskVol);

} // namespace quorvel
