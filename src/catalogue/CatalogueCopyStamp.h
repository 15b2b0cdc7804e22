#pragma once

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvel {

// What the program knows of the catalogue copy it wrote last, kept in the
// program folder beside the catalogue: where the copy is, the state its file
// had when written, whose catalogue it is (a digest of the key setting) and
// the state of the catalogue file it holds every record of. Reading a copy
// on a removable disk costs a copy of the whole file, and writing one costs
// the whole file again: while both files are as the stamp says, a task need
// neither read the copy to know it is ours nor write it when it recorded and
// removed nothing.
struct CatalogueCopyStamp {
    QString copyPath;
    FileStamp copy;
    // Nothing when the copy is not known to hold the catalogue's records.
    std::optional<FileStamp> catalogue;
    QByteArray owner;
};

// folder + "Quorvel.BackupInfo": where a target folder's catalogue copy lies.
QString CatalogueCopyPath(const QString& folder);

// The stamp, nothing when there is none or it cannot be read.
std::optional<CatalogueCopyStamp> ReadCopyStamp();
// Best effort: a stamp that is not written only costs the next task a read.
void WriteCopyStamp(const CatalogueCopyStamp& stamp);
QByteArray CopyOwnerDigest(const QString& key);

// The stamp when the catalogue file is still as it was when its copy was
// last written (or last found to hold its records): nothing has written to
// it since, and no log beside it holds more.
std::optional<CatalogueCopyStamp> StampOfCurrentCopy(const QString& catalogue);

// Whether the copy in folder is the file the program wrote there for the
// catalogue with this key setting, unchanged since.
bool CopyUnchangedSinceWritten(const CatalogueCopyStamp& stamp, const QString& folder,
                               const QString& key);

// After a copy of the catalogue was written to folder: the stamp for it.
void StampWrittenCopy(const QString& catalogue, const QString& folder, const QString& key);

// After a copy of the key's catalogue in folder was read and found ours:
// the stamp for it, not known to hold the catalogue's records.
void StampOwnedCopy(const QString& folder, const QString& key);

} // namespace quorvel
