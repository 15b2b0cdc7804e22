#pragma once

#include "platform/Folder.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QStringList>

namespace quorvel {

// Moves the file name of from to toName in to, within one filesystem, in one
// step; never over anything already at toName (EEXIST then), never a folder
// or a link (EISDIR, ELOOP).
Result<void> MoveFileNoReplace(const Folder& from, const QByteArray& name, const Folder& to,
                               const QByteArray& toName);

// Moves the file at fromPlace below root to toPlace below root (both path
// components, the last one a name), replacing a file already at toPlace but
// never a folder or a link; the folders of toPlace must be there.
Result<void> MoveFileBelow(const Folder& root, const QStringList& fromPlace,
                           const QStringList& toPlace);

// The file at components (path texts below root, the last one its name),
// reached without following a link: nothing when it is not a regular file.
std::optional<struct stat> StatFileBelow(const Folder& root, const QStringList& components);

// Removes the file at components below root, then each folder on its way
// that is left empty, up to and including the folder keep folders below
// root (keep = 1: the first component's folder is removed last). Answers
// whether the file is gone.
bool RemoveFileBelow(const Folder& root, const QStringList& components, qsizetype keep = 0);

} // namespace quorvel
