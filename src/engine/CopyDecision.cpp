#include "engine/CopyDecision.h"

#include "engine/BackupRecords.h"
#include "engine/NewestByPath.h"
#include "platform/FileOps.h"
#include "platform/PathCodec.h"

#include <optional>

namespace quorvel {

RecordState RecordStateOf(const NewestByPath& recorded, const struct stat& st,
                          const QString& source) {
    return RecordStateOf(recorded, st, QByteArrayView(EncodePath(source)));
}

RecordState RecordStateOf(const NewestByPath& recorded, const struct stat& st,
                          QByteArrayView sourceBytes) {
    const std::optional<NewestRecord> copy = recorded.Find(sourceBytes);
    if (!copy)
        return RecordState::None;
    // Another size is another file, even within the same second.
    if (copy->size >= 0 && copy->size != qint64(st.st_size))
        return RecordState::OutOfDate;
    // The exact time where the catalogue has it: a local-time text cannot
    // tell the hour a clock repeats from the one before.
    if (copy->exactTime) {
        const std::optional<qint64> exact = NanosecondsOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        return exact && *exact == copy->time ? RecordState::Current : RecordState::OutOfDate;
    }
    return copy->time == LocalTimeKey(st.st_mtim.tv_sec) ? RecordState::Current
                                                         : RecordState::OutOfDate;
}

} // namespace quorvel
