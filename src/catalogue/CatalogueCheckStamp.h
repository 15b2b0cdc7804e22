#pragma once

#include "platform/FileSystem.h"

#include <QString>

#include <optional>

namespace quorvel {

// What the program knows of the last quick check the catalogue file passed,
// kept in the program folder beside it: the file's stamp then, the digest of
// the bytes checked and the SQLite build that checked them. The check reads
// and decrypts every page; while the file's stamp is the one remembered, its
// digest reads the file once, a small part of that cost, and the same bytes
// get the same answer from the same build. A byte changed, a log beside the
// file that holds anything, or another build: checked again.

// The stamp of path before its check, when path is the catalogue file and all
// of it is in the file; nothing else.
std::optional<FileStamp> CatalogueBeforeCheck(const QString& path);
// Whether the file, stamped before its check, holds the bytes that passed the
// last check, and is still as it was.
bool PassedBefore(const QString& path, const FileStamp& before);
// After the file, stamped before its check, passed it: its digest remembered
// while the file is still as it was. Best effort, not waiting for the disk:
// one lost costs the next check its full work.
void RememberPassed(const QString& path, const FileStamp& before);
// After a task that passed the check at passedAt wrote into the same file
// through its own committed transactions only (the program folder's lock
// held) and every one of them is in the file: its bytes now remembered as
// passed. What SQLite itself wrote from checked pages is not read page by
// page again; the check before a copy of the file replaces one on a disk is
// still made in full.
void RememberOwnWrites(const QString& path, const FileStamp& passedAt);

} // namespace quorvel
