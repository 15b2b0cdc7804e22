#include "catalogue/CatalogueStore.h"

#include "catalogue/CatalogueCompaction.h"
#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueMigration.h"
#include "catalogue/CataloguePassword.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/ConnectionString.h"
#include "catalogue/DataSources.h"
#include "catalogue/SqlCipherDatabase.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/LogFiles.h"
#include "platform/ProgramFolder.h"

namespace quorvel {

namespace {

QString InProgramFolder(const char* name) {
    return ProgramFolder() + QLatin1String(name);
}

// Renames a catalogue out of the way under the first free name, so an earlier
// file of that name is never replaced. Unlike a plain rename, a failure here
// raises: the caller would otherwise go on to overwrite the only copy.
QString MoveAside(const QString& from, const char* targetName) {
    const QString name = QLatin1String(targetName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString folder = ProgramFolder();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = FreeFileName(folder, name.left(dot), name.mid(dot));
        if (RenameNoReplace(from, target)) {
            // A write-ahead log left by a crash belongs to the file it was
            // written for; it goes along, so it is neither lost nor read
            // into the next catalogue of the old name.
            for (const char* suffix : {"-wal", "-shm"})
                if (PathExists(from + QLatin1String(suffix)))
                    RenameNoReplace(from + QLatin1String(suffix), target + QLatin1String(suffix));
            return target;
        }
        if (!PathExists(from) || !PathExists(target))
            break; // not a lost race with another file of that name
    }
    throw CatalogueError(QStringLiteral("无法将“%1”改名").arg(from));
}

// Whether the file opens with the configured password at all.
bool CatalogueOpens(const QString& path, QString& message) {
    try {
        const ResolvedConnection target =
            ResolveConnectionString(CatalogueFileConnectionString(path));
        SqlCipherDatabase db(target.path, target.password, SqlCipherDatabase::Mode::OpenExisting);
        return true;
    } catch (const CatalogueError& error) {
        message = error.message();
        return false;
    }
}

void CreateWithTables(const char* fileName, const QString& connectionString) {
    CreateCatalogueFile(QLatin1String(fileName));
    CreateCatalogueTables(connectionString);
}

} // namespace

QString CatalogueFilePath() {
    return InProgramFolder(kCatalogueFileName);
}

QString CatalogueConnectionString() {
    return QueryConnectionString(QLatin1String(kCatalogueDataSource), CataloguePassword());
}

QString CatalogueFileConnectionString(const QString& path) {
    return FileConnectionString(path, CataloguePassword());
}

void RegisterDataSource(const QString& filePath, const QString& dataSource) {
    if (!AddDataSource(dataSource, filePath))
        WriteDebugLog(QStringLiteral("创建数据源失败"));
}

void CreateCatalogueFile(const QString& fileName) {
    const QString path = ProgramFolder() + fileName;
    RemoveFile(path);
    const ResolvedConnection target = ResolveConnectionString(CatalogueFileConnectionString(path));
    SqlCipherDatabase db(target.path, target.password, SqlCipherDatabase::Mode::Create);
    // SQLite writes nothing until the first change; write the (encrypted)
    // header now so that the new file already needs its password.
    db.Execute("PRAGMA user_version = 0;");
    db.Execute("BEGIN; CREATE TABLE quorvel_init(x); DROP TABLE quorvel_init; COMMIT;");
    SetMode(path, 0600);
}

void PrepareCatalogue() {
    const QString catalogue = CatalogueFilePath();
    const QString connection = CatalogueConnectionString();
    if (!PathExists(catalogue)) {
        CreateWithTables(kCatalogueFileName, connection);
        HideCatalogueFile();
        return;
    }
    if (IsCurrentCatalogue(connection))
        return;
    if (IsOlderCatalogue(connection)) {
        const QString migration =
            QueryConnectionString(QLatin1String(kMigrationDataSource), CataloguePassword());
        RegisterDataSource(InProgramFolder(kMigrationFileName),
                           QLatin1String(kMigrationDataSource));
        CreateWithTables(kMigrationFileName, migration);
        ConvertOlderCatalogue(connection, migration);
        CompactCatalogue(QString());
        MoveAside(catalogue, kMigratedFileName);
        if (!RenameNoReplace(InProgramFolder(kMigrationFileName), catalogue))
            throw CatalogueError(QStringLiteral("无法将“%1”改名").arg(kMigrationFileName));
        HideCatalogueFile();
        return;
    }
    // A file that does not open at all is the user's to decide about: it may
    // hold the only record of the backups, or open again with the right
    // password. Nothing is changed here.
    QString message;
    if (!CatalogueOpens(catalogue, message))
        throw CatalogueUnreadable(catalogue, message);
    CompactCatalogue(QString());
    MoveAside(catalogue, kSetAsideFileName);
    CreateWithTables(kCatalogueFileName, connection);
    HideCatalogueFile();
}

QString SetCatalogueAside() {
    return MoveAside(CatalogueFilePath(), kSetAsideFileName);
}

void HideCatalogueFile() {
    const QString catalogue = CatalogueFilePath();
    const int mode = FileMode(catalogue);
    if (mode >= 0 && mode != 0600)
        SetMode(catalogue, 0600);
}

} // namespace quorvel
