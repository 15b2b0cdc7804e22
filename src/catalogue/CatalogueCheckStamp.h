#pragma once

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvel {

// The catalogue file's bytes as read for the check: their digest, and the
// file's stamp when the reading began.
struct CatalogueBytes {
    FileStamp file;
    QByteArray digest; // ContentDigest of the whole file
};

// What the program knows of the last quick check the catalogue file passed,
// kept in the program folder beside it: the digest of the bytes checked and
// the SQLite build that checked them. The check reads and decrypts every
// page; the digest reads the file once, a small part of that cost, and the
// same bytes get the same answer from the same build. A byte changed, a log
// beside the file that holds anything, or another build: checked again.

// The bytes of path, read before the file is opened, when path is the
// catalogue file and all of it is in the file; nothing else.
std::optional<CatalogueBytes> CatalogueBytesOf(const QString& path);
// Whether bytes passed the last check and the file is still as they were.
bool PassedBefore(const QString& path, const CatalogueBytes& bytes);
// After bytes passed the check: remembered while the file is still as they
// were. Best effort: one not written costs the next check its full work.
void RememberPassed(const QString& path, const CatalogueBytes& bytes);

} // namespace quorvel
