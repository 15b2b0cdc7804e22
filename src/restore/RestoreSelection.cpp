#include "restore/RestoreSelection.h"

#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueSchema.h"
#include "engine/CatalogueRead.h"
#include "engine/TextForms.h"
#include "platform/Clock.h"
#include "platform/Volumes.h"

namespace quorvel {

namespace {

// The rows of one path arrive newest first. The source folder and the
// recorded size come along: the restore starts its way to the original
// place at the source folder and checks the copy's size.
// The digest of each copy comes along where the catalogue keeps it.
QString CopiesSql(bool taskDetail, bool digest) {
    return QStringLiteral(
               "SELECT TaskLog.SourDir+BackupLog.RelativePath+BackupLog.FileName AS FileName, "
               "TaskLog.DestDir, TaskLog.DiskVol, TaskLog.SourDir, BackupLog.FileSize, "
               "BackupLog.FileTime") +
           (digest ? QStringLiteral(", CopyDetail.Digest") : QString()) +
           QStringLiteral(
               " FROM BackupLog INNER JOIN TaskLog ON BackupLog.TaskNumber = TaskLog.TaskNumber") +
           (digest ? QStringLiteral(" LEFT JOIN CopyDetail ON CopyDetail.BackupID = BackupLog.ID")
                   : QString()) +
           NewestTaskJoin(taskDetail) +
           QStringLiteral(" ORDER BY TaskLog.SourDir+BackupLog.RelativePath+BackupLog.FileName "
                          "ASC, ") +
           NewestTaskFirst(taskDetail);
}

} // namespace

QHash<QString, LatestCopy> LoadLatestCopies(CatalogueQuery& query) {
    QHash<QString, LatestCopy> copies;
    query.Close();
    const bool taskDetail = HasTaskDetail(query);
    const bool digest = HasCopyDigest(query);
    query.SetSql(CopiesSql(taskDetail, digest));
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
        const QString key = query.FieldAsString(0);
        if (copies.contains(key))
            continue;
        LatestCopy copy;
        copy.DestDir = query.FieldAsString(1);
        copy.StoredPath = copy.DestDir + BackupDiskPathOf(key);
        copy.VolumeSerial = ParseSerialText(query.FieldAsString(2));
        copy.SourceFolder = query.FieldAsString(3);
        copy.Size = ParseSize64Text(query.FieldAsString(4));
        copy.FileTime = query.FieldAsString(5);
        if (digest && !query.FieldIsNull(6))
            copy.Digest = query.FieldAsBytes(6);
        copies.insert(key, copy);
    }
    return copies;
}

RestoreSelection BuildRestoreSelection(const QStringList& chosenPaths, RestoreQueue& queue,
                                       const Clock& clock, const VolumeTable& volumes,
                                       const QString& connectionString) {
    RestoreSelection selection;
    auto line = [&](const QString& text) {
        selection.progressLines.append(text);
        selection.memoLines.append(text);
    };
    auto progress = [&](const QString& text) {
        line(clock.Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\t') +
             text);
    };

    progress(QStringLiteral("开始搜索树"));
    if (chosenPaths.isEmpty()) {
        line(QStringLiteral("未选择要恢复的数据"));
        queue.clear();
        selection.outcome = RestoreSelection::Outcome::NothingChosen;
        selection.restoreEnabled = false;
        return selection;
    }

    CatalogueQuery query(connectionString);
    const QueryRelease release(query);
    const std::optional<QHash<QString, LatestCopy>> found = ReadCatalogue(query, [&] {
        QHash<QString, LatestCopy> copies = LoadLatestCopies(query);
        query.Close();
        return copies;
    });
    if (!found) {
        selection.outcome = RestoreSelection::Outcome::CatalogueFailed;
        return selection;
    }
    const QHash<QString, LatestCopy>& latest = *found;
    progress(QStringLiteral("开始搜索数据库"));

    progress(QStringLiteral("开始匹配数据"));
    for (const QString& path : chosenPaths) {
        const auto found = latest.constFind(path);
        if (found == latest.cend()) {
            line(QStringLiteral("\t 列表意外！没找到"));
            continue;
        }
        selection.byDisk[found->VolumeSerial].Files.append(
            {path, found->StoredPath, found->SourceFolder, found->DestDir, found->Size,
             found->FileTime, found->Digest});
    }
    progress(QStringLiteral("结束搜索"));
    selection.memoLines.clear();
    queue.clear();

    for (const auto& [serial, info] : selection.byDisk) {
        RevertInfoReady entry;
        entry.VolumeSerial = serial;
        entry.DriveLetter = FindDriveBySerial(serial, volumes);
        query.Close();
        query.SetSql(QStringLiteral("SELECT * FROM DiskInfo ") + QStringLiteral("WHERE DiskVol='") +
                     SerialText(serial) + QLatin1Char('\''));
        const qsizetype files = info.Files.size();
        const bool read =
            ReadCatalogue(query, [&] {
                query.Open();
                if (query.Eof()) {
                    selection.memoLines.append(QStringLiteral("磁盘序列号为") +
                                               SerialText(entry.VolumeSerial) +
                                               QStringLiteral("的磁盘信息未找到"));
                    selection.memoLines.append(
                        entry.DriveLetter.isEmpty()
                            ? QStringLiteral("\t此磁盘目前没有连接在系统中")
                            : QStringLiteral("\t此磁盘目前连接在系统中,盘符为") +
                                  LogText(entry.DriveLetter));
                } else {
                    query.First();
                    entry.DiskNumber = query.FieldAsInteger(QStringLiteral("DiskMarkSN"));
                    const QString number = QStringLiteral("磁盘编号") +
                                           DiskNumberText(entry.DiskNumber) + QLatin1Char('\t');
                    if (entry.DriveLetter.isEmpty()) {
                        selection.memoLines.append(number + QStringLiteral("目前没有连接在系统中"));
                        selection.memoLines.append(
                            QStringLiteral("\t请准备出此磁盘，并按照系统指示插入"));
                    } else {
                        selection.memoLines.append(number +
                                                   QStringLiteral("目前连接在系统中,盘符为") +
                                                   LogText(entry.DriveLetter));
                    }
                    selection.memoLines.append(QStringLiteral("\t系统将在此磁盘恢复 ") +
                                               QString::number(files) + QStringLiteral(" 个文件"));
                }
                return true;
            }).has_value();
        // The disks handled so far stay queued; the others are not looked at.
        if (!read)
            break;
        entry.Files = info.Files;
        if (entry.DriveLetter.isEmpty())
            queue.append(entry);
        else
            queue.prepend(entry);
    }
    query.Close();
    if (!queue.isEmpty())
        selection.restoreEnabled = true;
    return selection;
}

} // namespace quorvel
