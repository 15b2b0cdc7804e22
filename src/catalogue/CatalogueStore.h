#pragma once

#include <QString>

namespace quorvel {

inline constexpr char kCatalogueFileName[] = "qvdb.mdb";
inline constexpr char kCatalogueDataSource[] = "qvBackup";
inline constexpr char kMigrationFileName[] = "tmp_qvdb.mdb";
inline constexpr char kMigrationDataSource[] = "tmp_qvBackup";
inline constexpr char kMigratedFileName[] = "qvdb_v21.mdb";
inline constexpr char kSetAsideFileName[] = "qvdb_other.mdb";
inline constexpr char kCatalogueCopyName[] = "Quorvel.BackupInfo";

// program folder + "qvdb.mdb"
QString CatalogueFilePath();

// The query connection string of the catalogue ("qvBackup").
QString CatalogueConnectionString();

// The file connection string of a file in the program folder.
QString CatalogueFileConnectionString(const QString& path);

// Registers a data source for a catalogue file; a failure writes
// "创建数据源失败" to the debug log.
void RegisterDataSource(const QString& filePath, const QString& dataSource);

// Removes program folder + fileName (with any log or journal of it) and creates an empty catalogue
// file there, protected by the catalogue password. Throws CatalogueError.
void CreateCatalogueFile(const QString& fileName);

// The start-up decision about the catalogue file in the program folder:
// create it, keep it, migrate an older one, or set aside one that matches
// neither schema and start a new one. A migration interrupted after its new
// file was complete is finished rather than begun again, and a new empty
// catalogue is never made while a complete conversion waits in
// "tmp_qvdb.mdb". Throws CatalogueError (CatalogueUnreadable for a file that
// does not open, CataloguePasswordError for an unusable password setting,
// CatalogueIoError when a file could not be read at all: nothing is then set
// aside or made).
void PrepareCatalogue();

// Moves the catalogue file out of the way under the first free name of
// "qvdb_other.mdb", "qvdb_other(2).mdb" …, never deleting it; answers the new
// path. The next PrepareCatalogue then starts a new catalogue. Throws
// CatalogueError when it cannot be moved.
QString SetCatalogueAside();

// Keeps the catalogue private to its owner (mode 0600).
void HideCatalogueFile();

} // namespace quorvel
