/*
 * Converts a catalogue of the older layout into the current one. IsOlderCatalogue checks that the
 * tables and columns match the older layout exactly, first adding a missing SystemInfo table when
 * nothing else differs. ConvertOlderCatalogue then copies the disk register and the settings and
 * rebuilds the backup records. Old BackupLog rows, each holding a full path and a destination, are
 * grouped by backup time. Within each group the source folders are worked out from the paths, and
 * a TaskLog row is written for each run of rows that share a source folder, target folder and
 * disk. Each step opens its own queries on both connection strings and releases them at its end.
 */
#include "catalogue/CatalogueMigration.h"

#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/CatalogueTime.h"
#include "catalogue/PathPrefixTree.h"
#include "catalogue/SqlQuoting.h"
#include "platform/LogFiles.h"

#include <QList>

namespace quorvel {

using namespace Qt::StringLiterals;

namespace {

const QString kSystemInfo = QStringLiteral("SystemInfo");

// One old row while its run is converted.
struct BackupInfo {
    // FilePath followed by FileName from the old row.
    QString fullPath;
    QChar separator;
    bool hasSource = false;
    QString sourDir;
    // Lies between the source folder and the file name and keeps both separators.
    QString relativePath;
    QString fileName;
    QString fileSize;
    QString fileTime; // 'yyyy-mm-dd hh:nn:ss', or empty for none
    QString vol;
    // Holds the old DestFile first; ResolvePaths cuts it down to the target folder.
    QString destDir;
};

// Closes whatever the query last ran before reusing it for another statement.
void Execute(CatalogueQuery& query, const QString& sql) {
    query.Close();
    query.SetSql(sql);
    query.ExecSql();
}

void OpenSelect(CatalogueQuery& query, const QString& sql) {
    query.Close();
    query.SetSql(sql);
    query.Open();
}

// Quotes a value as an SQL text literal.
QString Text(const QString& value) {
    return QLatin1Char('\'') + QuoteSqlText(value) + QLatin1Char('\'');
}

// A stored date-time as a statement literal; NULL stays NULL.
QString TimeLiteral(const CatalogueQuery& query, int column) {
    const QDateTime value = query.FieldAsDateTime(column);
    return value.isValid() ? Text(FormatCatalogueTime(value)) : QStringLiteral("NULL");
}

// The longest source folder s of which the path is a whole-component
// continuation (s + separator + …); -1 when there is none. A folder merely
// occurring inside the path ("/srv" in "/home/srv/…") is not its folder.
qsizetype SourceFolderOf(const QString& fullPath, QChar separator, const QStringList& folders) {
    // Example: for the folders "/home" and "/home/srv", the path "/home/srv/a.txt" and the
    // separator '/', both "/home/" and "/home/srv/" are prefixes of the path, and the longer one,
    // "/home/srv", wins.
    qsizetype best = -1;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        if (fullPath.startsWith(folders[i] + separator) &&
            (best < 0 || folders[i].size() > folders[best].size()))
            best = i;
    }
    return best;
}

void ResolvePaths(QList<BackupInfo>& records, const QStringList& folders) {
    for (BackupInfo& info : records) {
        // With no separator in the path, lastIndexOf gives -1 and the whole path becomes the file
        // name.
        info.fileName = info.fullPath.mid(info.fullPath.lastIndexOf(info.separator) + 1);
        const qsizetype found = SourceFolderOf(info.fullPath, info.separator, folders);
        if (found < 0) {
            // The row keeps hasSource false and is still written later, under the task numbered
            // last.
            WriteDebugLog(QStringLiteral("本条数据有问题：") + info.fullPath);
            continue;
        }
        const QString& folder = folders[found];
        info.hasSource = true;
        info.sourDir = folder;
        // Example: the path "/home/srv/docs/a.txt" (20 characters), the folder "/home/srv" (9) and
        // the name "a.txt" (5) give mid(9, 6) = "/docs/".
        info.relativePath = info.fullPath.mid(folder.size(), info.fullPath.size() - folder.size() -
                                                                 info.fileName.size());
        // The copy lies at target folder + its backup-disk form, so what is
        // left of the copy's path without that form is the target folder.
        const qsizetype placeBelowTarget = BackupDiskPathOf(info.fullPath, info.separator).size();
        // qMax keeps the cut from going negative, so a destination shorter than the backup-disk
        // form becomes empty.
        info.destDir =
            info.destDir.left(qMax<qsizetype>(0, info.destDir.size() - placeBelowTarget));
    }
}

} // namespace

// The older layout, with each table's columns in column order; it is compared as a whole map, so
// an extra table or any column difference means the catalogue is not of the older layout.
QMap<QString, QStringList> OlderCatalogueLayout() {
    return {
        {QStringLiteral("BackupLog"),
         {u"ID"_s, u"BackupTime"_s, u"FileName"_s, u"FilePath"_s, u"FileSize"_s, u"FileTime"_s,
          u"DestFile"_s, u"Vol"_s}},
        {QStringLiteral("DiskInfo"),
         {u"ID"_s, u"DiskMarkSN"_s, u"DiskVol"_s, u"BeginBackupTime"_s, u"EndBackupTime"_s,
          u"BackupFileNumber"_s, u"AllFileSize"_s, u"DiskSize"_s, u"DiskUseSize"_s}},
        {kSystemInfo, {u"ID"_s, u"InfoName"_s, u"InfoValue"_s}},
    };
}

bool IsOlderCatalogue(const QString& connectionString) {
    CatalogueLayout layout = ReadCatalogueLayout(connectionString);
    if (!layout.opened)
        return false;
    const QMap<QString, QStringList> older = OlderCatalogueLayout();
    if (!layout.tables.contains(kSystemInfo)) {
        // Only a catalogue that lacks nothing else gets the table; a file of
        // some other kind is not written to.
        QMap<QString, QStringList> completed = layout.tables;
        completed.insert(kSystemInfo, older.value(kSystemInfo));
        // Adding SystemInfo must make the layout equal the older one exactly; otherwise the file
        // is left unwritten.
        if (completed != older)
            return false;
        CatalogueQuery query(connectionString);
        // Runs the last of the catalogue creation statements to add the missing table.
        query.SetSql(CatalogueCreationStatements().constLast());
        query.ExecSql();
        query.Release();
        // A new connection, whose listing includes the new table.
        layout = ReadCatalogueLayout(connectionString);
        if (!layout.opened)
            return false;
    }
    return layout.tables == older;
}

// For each old DiskInfo row, any row of the same volume is deleted from the target first, so each
// volume ends up there once, with the last source row winning. The ID column is not copied.
void CopyDiskRegister(const QString& fromConnectionString, const QString& toConnectionString) {
    CatalogueQuery from(fromConnectionString);
    CatalogueQuery to(toConnectionString);
    OpenSelect(from, QStringLiteral("SELECT DiskMarkSN,DiskVol,BeginBackupTime,EndBackupTime,"
                                    "BackupFileNumber,AllFileSize,DiskSize,DiskUseSize "
                                    "FROM DiskInfo "));
    for (from.First(); !from.Eof(); from.Next()) {
        const QString vol = Text(from.FieldAsString(1));
        Execute(to, QStringLiteral("DELETE FROM DiskInfo WHERE DiskVol=") + vol);
        Execute(to, QStringLiteral("INSERT INTO DiskInfo(DiskMarkSN,DiskVol,BeginBackupTime,"
                                   "EndBackupTime,BackupFileNumber,AllFileSize,DiskSize,"
                                   "DiskUseSize) VALUES(") +
                        QString::number(from.FieldAsInteger(0)) + u',' + vol + u',' +
                        TimeLiteral(from, 2) + u',' + TimeLiteral(from, 3) + u',' +
                        QString::number(from.FieldAsInteger(4)) + u',' +
                        Text(from.FieldAsString(5)) + u',' + Text(from.FieldAsString(6)) + u',' +
                        Text(from.FieldAsString(7)) + u')');
    }
    from.Release();
    to.Release();
}

void CopySettings(const QString& fromConnectionString, const QString& toConnectionString) {
    CatalogueQuery from(fromConnectionString);
    CatalogueQuery to(toConnectionString);
    // The target's settings are cleared first, so afterwards it holds just the source's rows.
    Execute(to, QStringLiteral("DELETE FROM SystemInfo "));
    OpenSelect(from, QStringLiteral("SELECT InfoName,InfoValue FROM SystemInfo "));
    for (from.First(); !from.Eof(); from.Next())
        Execute(to, QStringLiteral("INSERT INTO SystemInfo (InfoName,InfoValue) VALUES (") +
                        Text(from.FieldAsString(0)) + u',' + Text(from.FieldAsString(1)) + u')');
    from.Release();
    to.Release();
}

void ConvertBackupRecords(const QString& fromConnectionString, const QString& toConnectionString) {
    CatalogueQuery from(fromConnectionString);
    CatalogueQuery to(toConnectionString);
    // Both tables are emptied before anything is checked, so a conversion that throws below leaves
    // them empty.
    Execute(to, QStringLiteral("DELETE FROM BackupLog "));
    Execute(to, QStringLiteral("DELETE FROM TaskLog "));

    QStringList times;
    // Each distinct stored time is later selected again by its text; times stored differently that
    // format alike merge into one text here.
    OpenSelect(from, QStringLiteral("SELECT BackupTime FROM BackupLog GROUP BY BackupTime "));
    for (from.First(); !from.Eof(); from.Next())
        times.append(FormatCatalogueTime(from.FieldAsDateTime(0)));
    times.removeDuplicates();

    // Keyed by the wall-clock text, which orders like the time itself.
    QMap<QString, QList<BackupInfo>> groups;
    PathPrefixTree tree;
    qsizetype converted = 0;
    for (const QString& time : times) {
        OpenSelect(from,
                   QStringLiteral("SELECT FileName,FilePath,FileSize,FileTime,DestFile,Vol ") +
                       u"FROM BackupLog WHERE BackupTime=CDate('" + time + u"')");
        // Cleared for each time, so the source folders come only from that run's paths.
        tree.Clear();
        QList<BackupInfo> records;
        for (from.First(); !from.Eof(); from.Next()) {
            BackupInfo info;
            info.fullPath = from.FieldAsString(1) + from.FieldAsString(0);
            info.separator = SeparatorOfPath(info.fullPath);
            info.fileSize = from.FieldAsString(2);
            const QDateTime fileTime = from.FieldAsDateTime(3);
            if (fileTime.isValid())
                info.fileTime = FormatCatalogueTime(fileTime);
            info.destDir = from.FieldAsString(4);
            info.vol = from.FieldAsString(5);
            tree.Add(info.fullPath, info.separator);
            records.append(info);
        }
        ResolvePaths(records, tree.SourceFolders());
        converted += records.size();
        groups.insert(time, records);
    }

    // A row whose time does not read back through CDate would otherwise be
    // left out without a word.
    OpenSelect(from, QStringLiteral("SELECT COUNT(*) FROM BackupLog "));
    // A row that no time's query picked up makes the totals differ, and the conversion stops.
    const int total = from.Eof() ? 0 : from.FieldAsInteger(0);
    from.Release();
    if (total != converted)
        throw CatalogueError(
            QStringLiteral("旧备份记录有 %1 条，只能转换其中 %2 条").arg(total).arg(converted));

    // Task numbers start at 1 and rise across all groups in time order.
    int counter = 1;
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        // Reset for each time, so every backup time opens at least one new task at its first row
        // that has a source.
        bool started = false;
        QString sourDir, destDir, vol;
        for (const BackupInfo& info : group.value()) {
            // A change of disk under the same target folder (a full disk
            // replaced by another) is a task of its own, as the backup
            // itself records it; otherwise the restore would ask for the
            // wrong disk.
            if (info.hasSource && (!started || info.sourDir != sourDir || info.destDir != destDir ||
                                   info.vol != vol)) {
                started = true;
                sourDir = info.sourDir;
                destDir = info.destDir;
                vol = info.vol;
                Execute(to, QStringLiteral("INSERT INTO TaskLog ") +
                                u"(TaskNumber,BackupTime,DiskVol,SourDir,DestDir) VALUES(" +
                                QString::number(counter) + u',' + Text(group.key()) + u',' +
                                Text(vol) + u',' + Text(sourDir) + u',' + Text(destDir) + u')');
                ++counter;
            }
            // A row without a source folder joins the task numbered last.
            Execute(to,
                    QStringLiteral("INSERT INTO BackupLog") +
                        u"(TaskNumber,FileName,RelativePath,FileSize,FileTime) VALUES(" +
                        QString::number(counter - 1) + u',' + Text(info.fileName) + u',' +
                        Text(info.relativePath) + u',' + Text(info.fileSize) + u',' +
                        (info.fileTime.isEmpty() ? QStringLiteral("NULL") : Text(info.fileTime)) +
                        u')');
        }
    }
    to.Release();
}

// Writes the disk register and the settings before the records, so when the record conversion
// throws, those two have already been written.
void ConvertOlderCatalogue(const QString& fromConnectionString, const QString& toConnectionString) {
    CopyDiskRegister(fromConnectionString, toConnectionString);
    CopySettings(fromConnectionString, toConnectionString);
    ConvertBackupRecords(fromConnectionString, toConnectionString);
}

} // namespace quorvel
