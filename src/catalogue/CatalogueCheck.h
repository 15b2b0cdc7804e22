#pragma once

#include "platform/FileSystem.h"

#include <QString>

#include <optional>

namespace quorvel {

// What SQLite's quick check (every page readable, every b-tree whole) finds
// of the catalogue file at path, opened with the catalogue password.
enum class CatalogueHealth {
    Sound,
    Damaged,    // it opens, but a page cannot be read or a b-tree is broken
    Unreadable, // missing, or it does not open (damaged or another password)
};
// A file length that is not a whole number of pages is damage too. The
// catalogue file's bytes that passed a check pass again without being read
// page by page (see CatalogueCheckStamp); it is opened all the same. Throws
// CataloguePasswordError when the password setting is unusable, and
// CatalogueIoError when the file could not be read (nothing is then known).
CatalogueHealth CheckCatalogue(const QString& path);

// The check right before the caller writes into the file: a pass is not
// remembered (the writes change the bytes), but the stamp the catalogue file
// passed at is answered, for RememberOwnWrites once the writes are done.
struct CheckBeforeWrites {
    CatalogueHealth health = CatalogueHealth::Unreadable;
    std::optional<FileStamp> passedAt; // nothing unless it passed as a whole file
};
CheckBeforeWrites CheckCatalogueBeforeWrites(const QString& path);
// CheckCatalogue(path) == CatalogueHealth::Sound.
bool PassesQuickCheck(const QString& path);

// The key setting ("asDBKey") stored in the catalogue file at path, read with
// the catalogue password; empty when it holds none, nothing when the file
// cannot be read. The file is read through a scratch copy in the program
// folder, so nothing is ever written beside it. Throws CataloguePasswordError
// when the password setting is unusable.
std::optional<QString> StoredCatalogueKey(const QString& path);

// Whose the catalogue copy in a target folder is.
enum class CopyOwner {
    None,    // the folder holds no copy
    Ours,    // a copy of this catalogue (the same key setting)
    Foreign, // another catalogue's copy, or one that cannot be read
};
CopyOwner CatalogueCopyOwner(const QString& folder, const QString& ourKey);

// Writes the catalogue file to folder + "Quorvel.BackupInfo" so that the
// copy already there is replaced only by a complete, checked one: the new
// copy is written beside the old one under a name of its own, flushed and
// compared byte for byte with the catalogue while the catalogue is checked,
// and renamed over the old one only once the catalogue passed the quick
// check (else the new copy is removed and CatalogueDamaged thrown). A copy
// that cannot be written leaves the old one and is only logged. With the
// catalogue's key setting the copy written is stamped (see
// CatalogueCopyStamp).
void WriteCatalogueCopy(const QString& catalogue, const QString& folder,
                        const QString& ownerKey = QString());

// The name the new copy has until it replaces the old one.
QString PendingCopyName();

} // namespace quorvel
