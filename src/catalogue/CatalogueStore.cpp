#include "catalogue/CatalogueStore.h"

#include "catalogue/CatalogueCompaction.h"
#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueFiles.h"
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

#include <sqlite3.h>

namespace quorvel {

namespace {

QString InProgramFolder(const char* name) {
    return ProgramFolder() + QLatin1String(name);
}

QString MoveAside(const QString& from, const char* targetName) {
    return MoveCatalogueAside(from, ProgramFolder(), QLatin1String(targetName));
}

// Whether the file opens with the configured password at all.
bool CatalogueOpens(const QString& path, QString& message) {
    try {
        const ResolvedConnection target =
            ResolveConnectionString(CatalogueFileConnectionString(path));
        SqlCipherDatabase db(target.path, target.password, SqlCipherDatabase::Mode::OpenExisting);
        return true;
    } catch (const CataloguePasswordError&) {
        throw;
    } catch (const CatalogueIoError&) {
        throw;
    } catch (const CatalogueError& error) {
        message = error.message();
        return false;
    }
}

void CreateWithTables(const char* fileName, const QString& connectionString) {
    CreateCatalogueFile(QLatin1String(fileName));
    CreateCatalogueTables(connectionString);
}

// Marks a finished conversion in the new file's header: a "tmp_qvdb.mdb"
// that carries it holds everything of the older catalogue and must never be
// thrown away or converted again.
constexpr int kConvertedMark = 0x71766462;

bool HoldsFinishedConversion(const QString& path) {
    if (!IsRegularFile(path))
        return false;
    try {
        const ResolvedConnection target =
            ResolveConnectionString(CatalogueFileConnectionString(path));
        SqlCipherDatabase db(target.path, target.password, SqlCipherDatabase::Mode::OpenExisting);
        SqlStatement version(db.handle(), "PRAGMA user_version;");
        if (!version.Step() || sqlite3_column_int(version.get(), 0) != kConvertedMark)
            return false;
    } catch (const CataloguePasswordError&) {
        throw;
    } catch (const CatalogueIoError&) {
        throw;
    } catch (const CatalogueError&) {
        return false;
    }
    return IsCurrentCatalogue(CatalogueFileConnectionString(path));
}

void MarkConversionFinished(const QString& path) {
    const ResolvedConnection target = ResolveConnectionString(CatalogueFileConnectionString(path));
    SqlCipherDatabase db(target.path, target.password, SqlCipherDatabase::Mode::OpenExisting);
    db.Execute(QByteArray("PRAGMA user_version = " + QByteArray::number(kConvertedMark) + ";")
                   .constData());
}

// Puts a finished conversion in place of a missing catalogue (a start that
// ended between setting the old file aside and this rename). False when
// there is none.
bool AdoptFinishedConversion() {
    const QString converted = InProgramFolder(kMigrationFileName);
    if (!HoldsFinishedConversion(converted))
        return false;
    RenameCatalogue(converted, CatalogueFilePath());
    return true;
}

// Converts the older catalogue into "tmp_qvdb.mdb", keeps the old one as
// "qvdb_v21.mdb" (or the first free name after it) and puts the new one in
// its place. Every step can be interrupted: the old file stays the catalogue
// until the new one is complete, and a complete conversion is never lost or
// made again.
void MigrateOlderCatalogue(const QString& connection) {
    const QString catalogue = CatalogueFilePath();
    const QString converted = InProgramFolder(kMigrationFileName);
    const QString migration =
        QueryConnectionString(QLatin1String(kMigrationDataSource), CataloguePassword());
    RegisterDataSource(converted, QLatin1String(kMigrationDataSource));
    if (!HoldsFinishedConversion(converted)) {
        try {
            CreateWithTables(kMigrationFileName, migration);
            ConvertOlderCatalogue(connection, migration);
            MarkConversionFinished(converted);
        } catch (...) {
            // No half-converted file is left to be taken for a catalogue.
            RemoveDatabaseFiles(converted);
            throw;
        }
    }
    CompactCatalogue(QString());
    MoveAside(catalogue, kMigratedFileName);
    RenameCatalogue(converted, catalogue);
    HideCatalogueFile();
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
    // A log or journal of an earlier file of this name would be read into
    // the new one.
    RemoveDatabaseFiles(path);
    const ResolvedConnection target = ResolveConnectionString(CatalogueFileConnectionString(path));
    SqlCipherDatabase db(target.path, target.password, SqlCipherDatabase::Mode::Create);
    // SQLite writes nothing until the first change; write the (encrypted)
    // header now so that the new file already needs its password.
    db.Execute("PRAGMA user_version = 0;");
    db.Execute("BEGIN; CREATE TABLE quorvel_init(x); DROP TABLE quorvel_init; COMMIT;");
    (void)SetMode(path, 0600); // some filesystems keep no modes
}

void PrepareCatalogue() {
    const QString catalogue = CatalogueFilePath();
    const QString connection = CatalogueConnectionString();
    if (!PathExists(catalogue)) {
        if (!AdoptFinishedConversion())
            CreateWithTables(kCatalogueFileName, connection);
        HideCatalogueFile();
        return;
    }
    if (IsCurrentCatalogue(connection)) {
        // A catalogue of an earlier release gets the tables added since.
        AddMissingTables(connection);
        return;
    }
    if (IsOlderCatalogue(connection)) {
        MigrateOlderCatalogue(connection);
        return;
    }
    // Only a file read through without an I/O error gets here (those throw
    // CatalogueIoError above): it is then definitely not a usable catalogue.
    // A file that does not open at all is the user's to decide about: it may
    // hold the only record of the backups, or open again with the right
    // password. Nothing is changed here.
    QString message;
    if (!CatalogueOpens(catalogue, message))
        throw CatalogueUnreadable(catalogue, message);
    CompactCatalogue(QString());
    MoveAside(catalogue, kSetAsideFileName);
    if (!AdoptFinishedConversion())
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
        (void)SetMode(catalogue, 0600); // some filesystems keep no modes
}

} // namespace quorvel
