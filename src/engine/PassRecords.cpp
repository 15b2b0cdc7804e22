#include "engine/PassRecords.h"

#include <limits>

namespace quorvel {

namespace {

// Above every task's order: a row of the pass replaces any other.
constexpr qint64 kPassOrder = std::numeric_limits<qint64>::max();

} // namespace

void PassRecords::Recorded(const QString& path, qint64 size) {
    if (!known_)
        return;
    const QByteArray bytes = path.toUtf8();
    // Two rows of one path in a pass: which one a full read keeps depends on
    // how the second was recorded.
    if (rows_.Find(bytes) || rows_.size() >= kMostRows) {
        Unknown();
        return;
    }
    NewestRecord record;
    record.size = size;
    rows_.Offer(bytes, kPassOrder, record);
}

void PassRecords::Unknown() {
    known_ = false;
    rows_.clear();
}

void PassRecords::AddTo(NewestByPath& table) const {
    rows_.ForEach([&table](QByteArrayView path, const NewestRecord& record) {
        table.Offer(path, kPassOrder, record);
    });
}

} // namespace quorvel
