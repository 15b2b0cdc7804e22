#include "engine/PassRecords.h"

#include "platform/PathCodec.h"

namespace quorvel {

void PassRecords::Recorded(const QString& path, qint64 size) {
    if (!known_)
        return;
    const QByteArray bytes = EncodePath(path); // as the catalogue stores it
    // Two rows of one path in a pass: which one a full read keeps depends on
    // how the second was recorded.
    if (rows_.Find(bytes) || rows_.size() >= kMostRows) {
        Unknown();
        return;
    }
    NewestRecord record;
    record.size = size;
    rows_.Offer(bytes, 0, record); // one row a path: the order tells nothing
}

void PassRecords::Unknown() {
    known_ = false;
    rows_.clear();
}

PassRecords::Totals PassRecords::With(const NewestByPath& loaded) const {
    Totals totals{loaded.size(), loaded.Sum()};
    rows_.ForEach([&](QByteArrayView path, const NewestRecord& row) {
        if (const std::optional<NewestRecord> older = loaded.Find(path)) {
            totals.sum += row.size - older->size;
        } else {
            ++totals.count;
            totals.sum += row.size;
        }
    });
    return totals;
}

} // namespace quorvel
