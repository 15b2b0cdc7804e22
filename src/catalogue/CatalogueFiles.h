#pragma once

#include <QString>

namespace quorvel {

// A catalogue file travels with its companions: the write-ahead log and its
// index ("-wal", "-shm") and a rollback journal ("-journal"). A companion
// left beside another file of the same name would be read into that file, so
// every rename and replacement of a catalogue deals with them first.

// Whether any companion file of path exists.
bool HasCompanionFiles(const QString& path);

// Whether the catalogue at path is all in its file: no rollback journal, and
// no log beside it or an empty one (an index alone holds no pages).
bool AllInTheFile(const QString& path);

// Removes the companions / the file and its companions; missing ones are fine.
void RemoveCompanionFiles(const QString& path);
void RemoveDatabaseFiles(const QString& path);

// Folds the companions of a closed catalogue back into it (open it with the
// catalogue password, checkpoint, close), so that the file alone holds all
// of it. Throws CatalogueUnreadable when it cannot be opened, CatalogueError
// when a log remains (another connection still has it open).
void FoldCompanionFiles(const QString& path);

// Companions without their file (left by a crash) belong to nothing that
// can be read; they are removed before a file is given that name.
void RemoveOrphanCompanions(const QString& path);

// Renames a catalogue with its companions to the first free name among
// folder + "name.ext", "name(2).ext", … (free: neither the file nor a
// companion exists), never replacing anything; answers the new path. Throws
// CatalogueError when it cannot be moved.
QString MoveCatalogueAside(const QString& from, const QString& folder, const QString& fileName);

// Renames a closed catalogue to a name that is not taken, after folding its
// companions and removing orphans of the new name. Throws CatalogueError.
void RenameCatalogue(const QString& from, const QString& to);

} // namespace quorvel
