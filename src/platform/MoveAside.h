#pragma once

#include "platform/Folder.h"
#include "platform/Result.h"

#include <QByteArray>

namespace quorvel {

// Moves the file name in from to toName in to (one filesystem), never
// replacing anything there: a taken name answers EEXIST.
Result<void> MoveWithoutReplacing(const Folder& from, const QByteArray& name, const Folder& to,
                                  const QByteArray& toName);

// Moves the file name in from to to, under wanted or, when that is taken,
// the first free numbered form of it ("a.txt", "a (2).txt", "a (3).txt" …);
// answers the name it took. Nothing there is ever replaced.
Result<QByteArray> MoveAside(const Folder& from, const QByteArray& name, const Folder& to,
                             const QByteArray& wanted);

// The numbered form of a file name: the number before the last extension.
QByteArray NumberedName(const QByteArray& name, int number);

} // namespace quorvel
