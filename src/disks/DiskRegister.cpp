/*
 * Reads the disk register (the DiskInfo table) in three shapes: list rows with where each disk is
 * mounted now, full records, and the eight label texts. It also counts each disk's older copies
 * from BackupLog joined with TaskLog. Each reader opens its own CatalogueQuery, which the
 * QueryRelease guard frees, and runs inside ReadCatalogue, which yields nothing when the read
 * fails. ReadDiskRecords and ReadDiskLabel run the count as a second, separate query, and only
 * after the register read has succeeded. A count that cannot be read only leaves the older-copy
 * figures at zero.
 */
#include "disks/DiskRegister.h"

#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueTime.h"
#include "engine/CatalogueRead.h"
#include "engine/TextForms.h"
#include "platform/Volumes.h"

namespace quorvel {

namespace {

// On an invalid time, as ParseCatalogueTime or FieldAsDateTime may give, QDateTime::toString
// returns an empty text, so the label shows a blank rather than failing.
QString LabelTimeText(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

QStringList DiskLabelCaptions() {
    return {QString(),
            QStringLiteral("磁盘序列号"),
            QStringLiteral("首次备份时间"),
            QStringLiteral("末次备份时间"),
            QStringLiteral("备份文件数"),
            QStringLiteral("全部备份文件大小"),
            QStringLiteral("磁盘总容量"),
            QStringLiteral("磁盘已使用容量")};
}

// The dash goes after the fourth character: "1234ABCD" becomes "1234-ABCD", while "AB" becomes
// "AB-".
QString LabelSerialText(const QString& diskVol) {
    // A short (damaged) value gets its dash at the end.
    QString text = diskVol;
    text.insert(qMin(4, int(text.size())), QLatin1Char('-'));
    return text;
}

std::optional<QHash<quint32, qint64>> ReadOlderCopyCounts(const QString& connectionString) {
    CatalogueQuery query(connectionString);
    const QueryRelease release(query);
    // Every path has one newest copy on each disk that holds it; each row
    // beyond that is an older copy.
    query.SetSql(QStringLiteral(
        "SELECT TaskLog.DiskVol, COUNT(*) - COUNT(DISTINCT "
        "TaskLog.SourDir+BackupLog.RelativePath+BackupLog.FileName) FROM BackupLog INNER JOIN "
        "TaskLog ON BackupLog.TaskNumber = TaskLog.TaskNumber GROUP BY TaskLog.DiskVol"));
    // A disk with 5 rows over 3 distinct paths gives 5 − 3 = 2. Null or zero results are skipped,
    // so disks without older copies are absent and value() later yields 0. The += adds together
    // DiskVol texts that parse to the same serial.
    return ReadCatalogue(query, [&] {
        QHash<quint32, qint64> counts;
        query.Open();
        for (query.First(); !query.Eof(); query.Next())
            if (!query.FieldIsNull(1) && query.FieldAsInt64(1) > 0)
                counts[ParseSerialText(query.FieldAsString(0))] += query.FieldAsInt64(1);
        query.Close();
        return counts;
    });
}

// For example, (120, 3) gives "120（另有旧版本 3 个）", while (120, 0) gives just "120".
QString FileCountText(qint64 files, qint64 olderCopies) {
    return olderCopies > 0 ? QStringLiteral("%1（另有旧版本 %2 个）").arg(files).arg(olderCopies)
                           : QString::number(files);
}

std::optional<QList<DiskListRow>> ReadDiskList(const VolumeTable& volumes,
                                               const QString& connectionString) {
    CatalogueQuery query(connectionString);
    const QueryRelease release(query);
    query.SetSql(QStringLiteral("SELECT DiskMarkSN,DiskVol FROM DiskInfo ORDER BY DiskMarkSN "));
    return ReadCatalogue(query, [&] {
        QList<DiskListRow> rows;
        query.Open();
        for (query.First(); !query.Eof(); query.Next()) {
            DiskListRow row;
            row.number = query.FieldAsInteger(0);
            row.numberText = DiskNumberText(row.number);
            // An empty mount point from FindDriveBySerial means no mounted volume carries this
            // serial.
            const QString mountPoint =
                FindDriveBySerial(ParseSerialText(query.FieldAsString(1)), volumes);
            row.stateText =
                mountPoint.isEmpty() ? QString::fromUtf8(kDiskNotMountedText) : mountPoint;
            rows.append(row);
        }
        query.Close();
        return rows;
    });
}

std::optional<QList<DiskRecord>> ReadDiskRecords(const QString& connectionString,
                                                 OlderCopyCount older) {
    std::optional<QList<DiskRecord>> records;
    {
        CatalogueQuery query(connectionString);
        const QueryRelease release(query);
        query.SetSql(QStringLiteral("SELECT * FROM DiskInfo ORDER BY DiskMarkSN"));
        records = ReadCatalogue(query, [&] {
            QList<DiskRecord> records;
            query.Open();
            for (query.First(); !query.Eof(); query.Next()) {
                DiskRecord record;
                record.number = query.FieldAsInteger(QStringLiteral("DiskMarkSN"));
                record.diskVol = query.FieldAsString(QStringLiteral("DiskVol"));
                // A damaged time spoils only itself (read as invalid), not the list.
                record.firstBackup =
                    ParseCatalogueTime(query.FieldAsString(QStringLiteral("BeginBackupTime")));
                record.lastBackup =
                    ParseCatalogueTime(query.FieldAsString(QStringLiteral("EndBackupTime")));
                record.files = query.FieldAsInteger(QStringLiteral("BackupFileNumber"));
                record.backupBytes =
                    ParseSize64Text(query.FieldAsString(QStringLiteral("AllFileSize")));
                record.diskBytes = ParseSize64Text(query.FieldAsString(QStringLiteral("DiskSize")));
                record.usedBytes =
                    ParseSize64Text(query.FieldAsString(QStringLiteral("DiskUseSize")));
                records.append(record);
            }
            query.Close();
            return records;
        });
    }
    // When the register read fails or counts are skipped, the records are returned as read, with
    // olderCopies left at 0.
    if (!records || older == OlderCopyCount::Skipped)
        return records;
    // Counts that cannot be read leave the register as it is (the statement
    // is in the debug log).
    const QHash<quint32, qint64> counts =
        ReadOlderCopyCounts(connectionString).value_or(QHash<quint32, qint64>{});
    for (DiskRecord& record : *records)
        record.olderCopies = counts.value(ParseSerialText(record.diskVol));
    return records;
}

// The label's texts as the register row has them; diskVol gets the row's serial.
static QStringList ReadLabelTexts(int number, const QString& connectionString, QString& diskVol) {
    // diskVol is set only when a row is found. With no row the texts stay empty, and a failed read
    // also becomes an empty list through value_or.
    CatalogueQuery query(connectionString);
    const QueryRelease release(query);
    query.SetSql(QStringLiteral("SELECT * FROM DiskInfo WHERE DiskMarkSN=") +
                 QString::number(number));
    return ReadCatalogue(
               query,
               [&] {
                   QStringList texts;
                   query.Open();
                   if (!query.Eof()) {
                       query.First();
                       diskVol = query.FieldAsString(QStringLiteral("DiskVol"));
                       texts = {
                           DiskNumberText(query.FieldAsInteger(QStringLiteral("DiskMarkSN"))),
                           LabelSerialText(query.FieldAsString(QStringLiteral("DiskVol"))),
                           LabelTimeText(query.FieldAsDateTime(QStringLiteral("BeginBackupTime"))),
                           LabelTimeText(query.FieldAsDateTime(QStringLiteral("EndBackupTime"))),
                           QString::number(
                               query.FieldAsInteger(QStringLiteral("BackupFileNumber"))),
                           SizeText(
                               ParseSize64Text(query.FieldAsString(QStringLiteral("AllFileSize")))),
                           SizeText(
                               ParseSize64Text(query.FieldAsString(QStringLiteral("DiskSize")))),
                           SizeText(ParseSize64Text(
                               query.FieldAsString(QStringLiteral("DiskUseSize"))))};
                   }
                   query.Close();
                   return texts;
               })
        .value_or(QStringList{});
}

QStringList ReadDiskLabel(int number, const QString& connectionString) {
    QString diskVol;
    QStringList texts = ReadLabelTexts(number, connectionString, diskVol);
    // The count is added only when all eight texts were read. texts[4] is the file count that
    // QString::number produced, so toLongLong reads it back exactly.
    if (texts.size() == kDiskLabelTextCount) {
        // Counts that cannot be read leave the label as it is (the statement
        // is in the debug log).
        const QHash<quint32, qint64> older =
            ReadOlderCopyCounts(connectionString).value_or(QHash<quint32, qint64>{});
        // A label showing "57" for a disk with 4 older copies becomes "57（另有旧版本 4 个）".
        texts[4] = FileCountText(texts[4].toLongLong(), older.value(ParseSerialText(diskVol)));
    }
    return texts;
}

} // namespace quorvel
