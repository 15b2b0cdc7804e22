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

namespace {

// CopyDetail's columns; HeldCopyDetail keeps the same, so that a row moves
// between the two by name alone. A column added to one is added to both.
constexpr char16_t kCopyDetailColumns[] =
    u"([BackupID] INTEGER PRIMARY KEY,[FileTimeNs] INTEGER,[Digest] BLOB)";

} // namespace

QStringList AddedTableStatements() {
    // Keyed by the ID of the row they add to. The copy table grows by
    // columns (its digest came later); a column added later is added with
    // ALTER TABLE where missing (AddMissingTables).
    const QString copyDetail = QString::fromUtf16(kCopyDetailColumns);
    return {
        u"CREATE TABLE IF NOT EXISTS CopyDetail"_s + copyDetail,
        QStringLiteral("CREATE TABLE IF NOT EXISTS TaskDetail([TaskID] INTEGER PRIMARY KEY,"
                       "[BackupTimeNs] INTEGER)"),
        // BackupLog rows taken out while their copies move on the disk (and
        // the CopyDetail rows that earlier versions took out with them).
        QStringLiteral("CREATE TABLE IF NOT EXISTS HeldCopy([ID] INTEGER PRIMARY KEY,"
                       "[TaskNumber] INTEGER,[FileName] TEXT,[RelativePath] TEXT,"
                       "[FileSize] TEXT,[FileTime] TEXT)"),
        u"CREATE TABLE IF NOT EXISTS HeldCopyDetail"_s + copyDetail,
        // BackupLog rows with a later row of their path on their disk.
        QStringLiteral("CREATE TABLE IF NOT EXISTS OlderCopy([BackupID] INTEGER PRIMARY KEY)"),
        // A file's rows are found by its name instead of by reading every
        // row: a disk holding many versions has many times more rows than
        // files. (No statement joins or sorts on the name alone, so no other
        // reader is led onto the index.)
        QStringLiteral("CREATE INDEX IF NOT EXISTS BackupLogFileName ON BackupLog(FileName)"),
    };
}

QMap<QString, QStringList> AddedCatalogueLayout() {
    const QStringList copyDetail{u"BackupID"_s, u"FileTimeNs"_s, u"Digest"_s};
    return {
        {QStringLiteral("CopyDetail"), copyDetail},
        {QStringLiteral("TaskDetail"), {u"TaskID"_s, u"BackupTimeNs"_s}},
        {QStringLiteral("HeldCopy"),
         {u"ID"_s, u"TaskNumber"_s, u"FileName"_s, u"RelativePath"_s, u"FileSize"_s,
          u"FileTime"_s}},
        {QStringLiteral("HeldCopyDetail"), copyDetail},
        {QStringLiteral("OlderCopy"), {u"BackupID"_s}},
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
    for (const QString& statement : CatalogueCreationStatements() + AddedTableStatements()) {
        query.SetSql(statement);
        query.ExecSql();
    }
    query.Release();
}

namespace {

// The columns added to the added tables after they were first made, each
// with its type: a table made earlier gets them by ALTER TABLE.
struct AddedColumn {
    const char16_t* table;
    const char16_t* column;
    const char16_t* type;
};
// (A column added to CopyDetail is added to HeldCopyDetail too.)
constexpr AddedColumn kAddedColumns[] = {
    {u"CopyDetail", u"Digest", u"BLOB"},
};

// The fewest columns an added table was first made with (OlderCopy has
// only its one).
constexpr qsizetype kFirstAddedColumns = 2;

} // namespace

QStringList TableColumns(CatalogueQuery& query, const QString& table) {
    QStringList columns;
    query.Close();
    // The engine's SQLite knows no pragma_table_info(): the pragma itself
    // gives cid, name, type … per column.
    query.SetSql(u"PRAGMA table_info("_s + table + u")"_s);
    query.Open();
    for (; !query.Eof(); query.Next())
        columns.append(query.FieldAsString(1));
    query.Close();
    return columns;
}

void AddMissingTables(const QString& connectionString) {
    CatalogueQuery query(connectionString);
    for (const QString& statement : AddedTableStatements()) {
        query.SetSql(statement);
        query.ExecSql();
    }
    for (const AddedColumn& added : kAddedColumns) {
        const QString table = QString::fromUtf16(added.table);
        const QString column = QString::fromUtf16(added.column);
        if (TableColumns(query, table).contains(column))
            continue;
        query.SetSql(u"ALTER TABLE "_s + table + u" ADD COLUMN ["_s + column + u"] "_s +
                     QString::fromUtf16(added.type));
        query.ExecSql();
    }
    query.Release();
}

bool HasCopyDigest(CatalogueQuery& query) {
    return TableColumns(query, QStringLiteral("CopyDetail")).contains(u"Digest"_s);
}

bool IsCurrentLayout(const QMap<QString, QStringList>& tables) {
    // QMap compares keys and column lists exactly, in name order. Beside the
    // four tables only our own added ones may be there, each as we make it
    // or as an earlier release made it: its first columns, and the columns
    // added since up to some point, in order.
    const QMap<QString, QStringList> added = AddedCatalogueLayout();
    QMap<QString, QStringList> rest = tables;
    for (auto it = added.cbegin(); it != added.cend(); ++it) {
        const auto found = rest.constFind(it.key());
        if (found == rest.cend())
            continue;
        const QStringList& columns = found.value();
        const qsizetype first = qMin(kFirstAddedColumns, it.value().size());
        if (columns.size() < first || columns != it.value().mid(0, columns.size()))
            return false;
        rest.remove(it.key());
    }
    return rest == CurrentCatalogueLayout();
}

bool HasTable(CatalogueQuery& query, const QString& name) {
    query.Close();
    // name is one of our own table names, never a text from outside.
    query.SetSql(u"SELECT name FROM sqlite_master WHERE type='table' AND name='"_s + name + u"'"_s);
    query.Open();
    const bool found = !query.Eof();
    query.Close();
    return found;
}

bool HasTaskDetail(CatalogueQuery& query) {
    return HasTable(query, QStringLiteral("TaskDetail"));
}

QString NewestTaskJoin(bool taskDetail) {
    return taskDetail ? QStringLiteral(" LEFT JOIN TaskDetail ON TaskDetail.TaskID = TaskLog.ID")
                      : QString();
}

QString NewestTaskFirst(bool taskDetail) {
    return taskDetail ? QStringLiteral("COALESCE(TaskDetail.BackupTimeNs, CAST(strftime('%s', "
                                       "TaskLog.BackupTime, 'utc') AS INTEGER) * 1000000000) DESC")
                      : QStringLiteral("TaskLog.BackupTime DESC");
}

bool HasAddedTables(const QMap<QString, QStringList>& tables) {
    const QMap<QString, QStringList> added = AddedCatalogueLayout();
    for (auto it = added.cbegin(); it != added.cend(); ++it)
        if (tables.value(it.key()) != it.value())
            return false;
    return true;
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
        if (connection.AccessFailure())
            throw *connection.AccessFailure();
        return layout;
    }
    try {
        for (const QString& table : connection.TableNames())
            layout.tables.insert(table, connection.ColumnNames(table));
        layout.opened = true;
    } catch (const CatalogueIoError&) {
        LogUnopenable(connectionString);
        throw;
    } catch (...) {
        LogUnopenable(connectionString);
    }
    connection.Close();
    return layout;
}

bool IsCurrentCatalogue(const QString& connectionString) {
    const CatalogueLayout layout = ReadCatalogueLayout(connectionString);
    return layout.opened && IsCurrentLayout(layout.tables);
}

} // namespace quorvel
