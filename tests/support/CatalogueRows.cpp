/*
 * Inserts catalogue rows directly through the catalogue's query class. Each Add method formats one
 * INSERT and hands it to Exec, which runs it on the stored connection string and then releases the
 * query.
 */
#include "CatalogueRows.h"

#include "catalogue/CatalogueQuery.h"
#include "catalogue/SqlQuoting.h"
#include "engine/TextForms.h"

namespace quorvel::test {

void CatalogueRows::Exec(const QString& sql) const {
    CatalogueQuery query(connection_);
    query.SetSql(sql);
    query.ExecSql();
    query.Release();
}

void CatalogueRows::AddTask(int number, const QString& backupTime, quint32 serial,
                            const QString& sourDir, const QString& destDir) const {
    // Text fields go through QuoteSqlText. The multi-argument arg fills %2 to %5 in one pass, so a
    // '%' inside a path is not read as a marker.
    Exec(QStringLiteral("INSERT INTO TaskLog(TaskNumber,BackupTime,DiskVol,SourDir,DestDir) "
                        "VALUES(%1,'%2','%3','%4','%5')")
             .arg(number)
             .arg(backupTime, SerialText(serial), QuoteSqlText(sourDir), QuoteSqlText(destDir)));
}

void CatalogueRows::AddFile(int task, const QString& relativePath, const QString& name, qint64 size,
                            const QString& fileTime) const {
    // The column list puts FileName before RelativePath, so name fills %2 and relativePath fills
    // %3, the reverse of the parameter order.
    Exec(QStringLiteral("INSERT INTO BackupLog(TaskNumber,FileName,RelativePath,FileSize,FileTime) "
                        "VALUES(%1,'%2','%3','%4','%5')")
             .arg(task)
             .arg(QuoteSqlText(name), QuoteSqlText(relativePath), Size64Text(size), fileTime));
}

void CatalogueRows::AddDisk(int number, quint32 serial) const {
    Exec(QStringLiteral("INSERT INTO DiskInfo(DiskMarkSN,DiskVol,BeginBackupTime,EndBackupTime,"
                        "BackupFileNumber,AllFileSize,DiskSize,DiskUseSize) VALUES(%1,'%2',"
                        "'2024-01-01 00:00:00','2024-01-01 00:00:00',0,'0000000000000000',"
                        "'0000000100000000','0000000000000000')")
             .arg(number)
             .arg(SerialText(serial)));
}

} // namespace quorvel::test
