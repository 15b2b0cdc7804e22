#include "catalogue/CatalogueSchema.h"

#include "catalogue/CatalogueConnection.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/ConnectionString.h"
#include "platform/LogFiles.h"

namespace quorvel {

using namespace Qt::StringLiterals;

QStringList CatalogueCreationStatements() {
    return {
        QStringLiteral("CREATE TABLE BackupLog([ID] AUTOINCREMENT,[TaskNumber] int,[FileName] "
                       "Memo,[RelativePath] Memo,[FileSize] text(16),[FileTime] date)"),
        QStringLiteral("CREATE TABLE TaskLog([ID] AUTOINCREMENT,[TaskNumber] int,[BackupTime] "
                       "date,[DiskVol] text(8),[SourDir] Memo,[DestDir] Memo) "),
        QStringLiteral("CREATE TABLE DiskInfo([ID] AUTOINCREMENT,[DiskMarkSN] int,[DiskVol] "
                       "text(8),[BeginBackupTime] date,[EndBackupTime] date,[BackupFileNumber] "
                       "int,[AllFileSize] text(16),[DiskSize] text(16),[DiskUseSize] text(16)) "),
        QStringLiteral("CREATE TABLE SystemInfo([ID] AUTOINCREMENT,[InfoName] text(50),[InfoValue] "
                       "Memo) "),
    };
}

QMap<QString, QStringList> CurrentCatalogueLayout() {
    return {
        {QStringLiteral("BackupLog"),
         {u"ID"_s, u"TaskNumber"_s, u"FileName"_s, u"RelativePath"_s, u"FileSize"_s,
          u"FileTime"_s}},
        {QStringLiteral("DiskInfo"),
         {u"ID"_s, u"DiskMarkSN"_s, u"DiskVol"_s, u"BeginBackupTime"_s, u"EndBackupTime"_s,
          u"BackupFileNumber"_s, u"AllFileSize"_s, u"DiskSize"_s, u"DiskUseSize"_s}},
        {QStringLiteral("SystemInfo"), {u"ID"_s, u"InfoName"_s, u"InfoValue"_s}},
        {QStringLiteral("TaskLog"),
         {u"ID"_s, u"TaskNumber"_s, u"BackupTime"_s, u"DiskVol"_s, u"SourDir"_s, u"DestDir"_s}},
    };
}

void CreateCatalogueTables(const QString& connectionString) {
    CatalogueQuery query(connectionString);
    for (const QString& statement : CatalogueCreationStatements()) {
        query.SetSql(statement);
        query.ExecSql();
    }
    query.Release();
}

namespace {

void LogUnopenable(const QString& connectionString) {
    WriteDebugLog(WithoutPassword(connectionString));
    WriteDebugLog(QStringLiteral("数据库不能打开"));
}

} // namespace

CatalogueLayout ReadCatalogueLayout(const QString& connectionString) {
    CatalogueLayout layout;
    CatalogueConnection connection;
    connection.Open(connectionString);
    if (!connection.Connected()) {
        LogUnopenable(connectionString);
        return layout;
    }
    try {
        for (const QString& table : connection.TableNames())
            layout.tables.insert(table, connection.ColumnNames(table));
        layout.opened = true;
    } catch (...) {
        LogUnopenable(connectionString);
    }
    connection.Close();
    return layout;
}

bool IsCurrentCatalogue(const QString& connectionString) {
    const CatalogueLayout layout = ReadCatalogueLayout(connectionString);
    // QMap compares keys and column lists exactly, in name order.
    return layout.opened && layout.tables == CurrentCatalogueLayout();
}

} // namespace quorvel
