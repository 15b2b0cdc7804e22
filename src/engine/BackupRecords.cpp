#include "engine/BackupRecords.h"

#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "catalogue/SqlQuoting.h"
#include "engine/Notifier.h"
#include "engine/ProgressView.h"
#include "engine/TextForms.h"
#include "engine/WorkLog.h"
#include "platform/Volumes.h"

#include <QSet>

namespace quorvel {

QString CatalogueTimeText(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool RegisterDisk(CatalogueQuery& query, const QString& vol, const QDateTime& start,
                  const QString& targetFolder, const VolumeTable& volumes) {
    const QString startText = CatalogueTimeText(start);
    query.Close();
    query.SetSql(QStringLiteral("SELECT * FROM DiskInfo ") + "WHERE DiskVol='" + vol + "'");
    try {
        query.Open();
    } catch (const CatalogueError&) {
        WriteDebugLog(query.Sql());
        return false;
    }
    if (!query.Eof()) {
        query.Close();
        query.SetSql(QStringLiteral("UPDATE DiskInfo ") + "SET EndBackupTime='" + startText + "' " +
                     "WHERE DiskVol='" + vol + "'");
        query.ExecSql();
    } else {
        query.Close();
        int number = 1;
        query.SetSql(QStringLiteral("SELECT MAX(DiskMarkSN) FROM DiskInfo"));
        try {
            query.Open();
            if (!query.Eof())
                number = query.FieldAsInteger(0) + 1;
        } catch (const CatalogueError&) {
            WriteDebugLog(query.Sql());
            number = 1;
        }
        query.Close();
        const DiskUsage usage = DiskUsageOfPath(targetFolder, volumes);
        query.SetSql(QStringLiteral("INSERT INTO DiskInfo") +
                     "(DiskMarkSN,DiskVol,BeginBackupTime,EndBackupTime," +
                     "BackupFileNumber,AllFileSize,DiskSize,DiskUseSize) VALUES(" +
                     QString::number(number) + "," + "'" + vol + "'," + "'" + startText + "'," +
                     "'" + startText + "'," + "0," + "'0000000000000000'," + "'" +
                     Size64Text(usage.total) + "'," + "'" + Size64Text(usage.used) + "')");
        query.ExecSql();
    }
    query.Close();
    return true;
}

void RecordBackupFile(CatalogueQuery& query, TaskNumberCache& cache, const FolderPair& pair,
                      const QString& sourcePath, qint64 size, const QDateTime& writeTime,
                      const QDateTime& start, const QString& vol) {
    const QString startText = CatalogueTimeText(start);
    if (cache.start != start || cache.sourceFolder != pair.sourceFolder ||
        cache.targetFolder != pair.targetFolder || cache.vol != vol || cache.taskNumber < 0) {
        cache.start = start;
        cache.sourceFolder = pair.sourceFolder;
        cache.targetFolder = pair.targetFolder;
        cache.vol = vol;
        cache.taskNumber = -1;
        const QString source = QuoteSqlText(pair.sourceFolder);
        const QString target = QuoteSqlText(pair.targetFolder);
        query.Close();
        query.SetSql(QStringLiteral("SELECT TaskNumber FROM TaskLog ") + "WHERE SourDir='" +
                     source + "' " + "AND DestDir='" + target + "' " + "AND DiskVol='" + vol +
                     "' " + "AND BackupTime=CDate('" + startText + "') ");
        query.Open();
        int number;
        if (!query.Eof()) {
            number = query.FieldAsInteger(0);
            query.Close();
        } else {
            query.Close();
            query.SetSql(QStringLiteral("SELECT MAX(TaskNumber) FROM TaskLog "));
            query.Open();
            number = query.Eof() ? 1 : query.FieldAsInteger(0) + 1;
            query.Close();
            query.SetSql(QStringLiteral("INSERT INTO TaskLog ") +
                         "(TaskNumber,BackupTime,DiskVol,SourDir,DestDir) VALUES(" +
                         QString::number(number) + "," + "'" + startText + "'," + "'" + vol + "'," +
                         "'" + source + "'," + "'" + target + "')");
            query.ExecSql();
        }
        cache.taskNumber = number;
    }
    const QString fileName = LastComponent(sourcePath);
    const QString relative = sourcePath.mid(
        pair.sourceFolder.size(), sourcePath.size() - pair.sourceFolder.size() - fileName.size());
    query.SetSql(QStringLiteral("INSERT INTO BackupLog") +
                 "(TaskNumber,FileName,RelativePath,FileSize,FileTime) VALUES(" +
                 QString::number(cache.taskNumber) + "," + "'" + QuoteSqlText(fileName) + "'," +
                 "'" + QuoteSqlText(relative) + "'," + "'" + Size64Text(size) + "'," + "'" +
                 CatalogueTimeText(writeTime) + "')");
    query.ExecSql();
}

void ForgetReplacedCopies(CatalogueQuery& query, const QString& vol, const QStringList& paths) {
    constexpr qsizetype kPathsPerStatement = 200;
    for (qsizetype first = 0; first < paths.size(); first += kPathsPerStatement) {
        QStringList quoted;
        for (const QString& path : paths.mid(first, kPathsPerStatement))
            quoted.append("'" + QuoteSqlText(path) + "'");
        query.Close();
        query.SetSql(QStringLiteral("DELETE FROM BackupLog WHERE ID IN (SELECT BackupLog.ID ") +
                     "FROM BackupLog INNER JOIN TaskLog ON BackupLog.TaskNumber = "
                     "TaskLog.TaskNumber WHERE TaskLog.DiskVol='" +
                     vol + "' AND TaskLog.SourDir+BackupLog.RelativePath+BackupLog.FileName IN (" +
                     quoted.join(',') + "))");
        query.ExecSql();
    }
}

void UpdateDiskStatistics(CatalogueQuery& query, const QString& vol, const QString& targetFolder,
                          const VolumeTable& volumes, ProgressView& view) {
    query.Close();
    query.SetSql(
        QStringLiteral(
            "SELECT TaskLog.SourDir+BackupLog.RelativePath+BackupLog.FileName AS FileName, "
            "BackupLog.FileSize ") +
        "FROM BackupLog INNER JOIN TaskLog ON BackupLog.TaskNumber = TaskLog.TaskNumber " +
        "WHERE TaskLog.DiskVol='" + vol + "'" +
        "ORDER BY TaskLog.SourDir+BackupLog.RelativePath+BackupLog.FileName ASC, "
        "TaskLog.BackupTime DESC");
    try {
        query.Open();
    } catch (const CatalogueError&) {
        WriteDebugLog(query.Sql());
        return;
    }
    int count = 0;
    qint64 sum = 0;
    int rows = 0;
    QString previous;
    bool first = true;
    // Rows come sorted by path, newest copy first: the first row of each path counts.
    for (query.First(); !query.Eof(); query.Next()) {
        const QString path = query.FieldAsString(0);
        if (first || path != previous) {
            ++count;
            sum += ParseSize64Text(query.FieldAsString(1));
            previous = path;
            first = false;
        }
        if (++rows % 32 == 0)
            view.StepFileBar();
    }
    query.Close();
    const DiskUsage usage = DiskUsageOfPath(targetFolder, volumes);
    query.SetSql(QStringLiteral("UPDATE DiskInfo ") +
                 "SET BackupFileNumber=" + QString::number(count) + "," + "AllFileSize='" +
                 Size64Text(sum) + "'," + "DiskSize='" + Size64Text(usage.total) + "'," +
                 "DiskUseSize='" + Size64Text(usage.used) + "' " + "WHERE DiskVol='" + vol + "'");
    query.ExecSql();
}

std::optional<QStringList> RunSummaryLines(const QDateTime& start,
                                           const QString& connectionString) {
    const QString startText = CatalogueTimeText(start);
    CatalogueQuery query(connectionString);
    query.SetSql(QStringLiteral("SELECT BackupLog.FileSize ") +
                 "FROM BackupLog INNER JOIN TaskLog ON BackupLog.TaskNumber = TaskLog.TaskNumber " +
                 "WHERE TaskLog.BackupTime=CDate('" + startText + "')");
    int count = 0;
    qint64 sum = 0;
    try {
        query.Open();
        for (query.First(); !query.Eof(); query.Next()) {
            ++count;
            sum += ParseSize64Text(query.FieldAsString(0));
        }
    } catch (const CatalogueError&) {
        WriteDebugLog(query.Sql());
        query.Release();
        return std::nullopt;
    }
    query.Release();
    return QStringList{QStringLiteral("本次成功备份 ") + QString::number(count) + " 个文件",
                       QStringLiteral("总大小 ") + SizeText(sum),
                       QStringLiteral("备份时间: \n") + startText};
}

QStringList ShowRunSummary(const QDateTime& start, ProgressView& view, Notifier& notifier) {
    const std::optional<QStringList> lines = RunSummaryLines(start, CatalogueConnectionString());
    if (!lines)
        return {};
    for (const QString& line : *lines)
        WriteWorkLog(view, line);
    WriteWorkLog(view, QString(38, QLatin1Char('-')));
    notifier.ShowNotification(lines->at(0), lines->at(1), lines->at(2));
    return *lines;
}

} // namespace quorvel
