#pragma once

#include <QByteArrayView>
#include <QString>

#include <sys/stat.h>

namespace quorvel {

class NewestByPath;

// What the catalogue holds of a source file: no copy, a copy of this very
// size and write time, or one of another.
enum class RecordState { None, Current, OutOfDate };

// Whether recorded holds a copy of source with st's size and write time
// (exact where recorded so, else its local-time text's). A backup copies
// the file unless it is Current.
RecordState RecordStateOf(const NewestByPath& recorded, const struct stat& st,
                          const QString& source);
// The same for the path's bytes as the catalogue records them (the path
// codec's encoding of source).
RecordState RecordStateOf(const NewestByPath& recorded, const struct stat& st,
                          QByteArrayView sourceBytes);

} // namespace quorvel
