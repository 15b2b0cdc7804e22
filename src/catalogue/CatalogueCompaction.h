#pragma once

#include <QString>
#include <QtGlobal>

namespace quorvel {

// Writes a compacted copy of the catalogue file named by one file connection
// string to the file named by another, keeping the password. The target must
// not exist. Throws CatalogueError; a partial target is removed.
void CompactDatabase(const QString& sourceConnectionString, const QString& targetConnectionString);

// Compacts the catalogue in place; when copyFolder is not empty, then copies
// it to copyFolder + "Quorvel.BackupInfo" (WriteCatalogueCopy). With a
// copyFolder the catalogue must pass the quick check first: CatalogueDamaged
// is thrown, and nothing rewritten or copied, when it does not. Throws
// CatalogueError. With ownerKey (the catalogue's key setting) the copy is
// stamped.
void CompactCatalogue(const QString& copyFolder, const QString& ownerKey = QString());

struct CatalogueCopyStamp;
// Instead of CompactCatalogue after a task that recorded and removed
// nothing, when the catalogue was, at the task's start, as stamp says its
// copy holds it: the catalogue's log is folded in and the stamp follows the
// catalogue as it is now. The copy then holds every file record, while its
// disk register keeps the times and usage of the task that wrote it.
void KeepCatalogueCopy(const CatalogueCopyStamp& stamp);

// Replaces the catalogue with a compacted copy of the catalogue file at
// copyPath (a "Quorvel.BackupInfo"), keeping the password. False, with the
// catalogue untouched, when the copy cannot be read with the password
// (damaged, another password) or is not a current catalogue, or when the
// catalogue cannot be replaced. Never leaves the old catalogue's log beside
// the new file. A catalogue that does not pass its check (damaged, or not
// readable with the password) is not thrown away: it is first renamed aside
// as SetCatalogueAside does, with its log, and keptAs (when given) receives
// the name it was kept under (empty when nothing was kept). Throws
// CataloguePasswordError when the password setting is unusable and
// CatalogueIoError when the catalogue cannot be read to check it.
bool ReplaceCatalogueFromCopy(const QString& copyPath, QString* keptAs = nullptr);

// Size of the catalogue file plus 5 MiB.
qint64 CatalogueSpaceReserve();

} // namespace quorvel
