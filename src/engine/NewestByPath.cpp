/*
 * Keeps the record with the highest order offered for each path, in an open-addressing hash table
 * with linear probing. Path bytes are packed into large byte blocks, and entries sit in fixed-size
 * blocks indexed by insertion number. Each slot holds an entry index and the path's hash. The
 * table doubles before it would be more than half full. Entries are never removed one by one;
 * clear frees everything.
 */
#include "engine/NewestByPath.h"

#include <QHashFunctions>

#include <cstring>
#include <utility>

namespace quorvel {

namespace {

quint32 HashOf(QByteArrayView path) {
    // The process's seed picks Qt's fastest hash where the processor has one.
    return quint32(qHash(path, size_t(QHashSeed::globalSeed())));
}

} // namespace

// High bits of the index pick the block and low bits the place in it; with kEntriesPerBlockBits of
// 10, index 1500 would be block 1, place 476.
NewestByPath::Entry& NewestByPath::EntryAt(quint32 index) const {
    constexpr quint32 mask = (1u << kEntriesPerBlockBits) - 1;
    return reinterpret_cast<Entry*>(entries_[index >> kEntriesPerBlockBits].data())[index & mask];
}

// Probes from hash & mask, which works because slotCount_ is always a power of two. It returns the
// slot holding this path or the first empty slot, and the loop ends because the table is never
// more than half full.
qsizetype NewestByPath::SlotOf(QByteArrayView path, quint32 hash) const {
    const Slot* slots = Slots();
    const std::size_t mask = slotCount_ - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const Slot& candidate = slots[slot];
        if (candidate.index == kEmpty)
            return qsizetype(slot);
        // Comparing the stored hash first spares the byte comparison for most other paths.
        if (candidate.hash != hash)
            continue;
        const Entry& entry = EntryAt(candidate.index);
        if (entry.length == quint32(path.size()) &&
            std::memcmp(entry.bytes, path.data(), std::size_t(path.size())) == 0)
            return qsizetype(slot);
    }
}

void NewestByPath::Grow() {
    // The first table has 1024 slots and each growth doubles it, keeping the count a power of two.
    const std::size_t count = slotCount_ == 0 ? 1024 : slotCount_ * 2;
    LargeBlock grown(count * sizeof(Slot));
    Slot* to = reinterpret_cast<Slot*>(grown.data());
    for (std::size_t i = 0; i < count; ++i)
        to[i] = Slot{kEmpty, 0};
    const std::size_t mask = count - 1;
    const Slot* from = Slots();
    // Slots are placed again from their stored hashes, so no path is hashed again and no entry
    // moves.
    for (std::size_t i = 0; i < slotCount_; ++i) {
        if (from[i].index == kEmpty)
            continue;
        std::size_t slot = from[i].hash & mask;
        while (to[slot].index != kEmpty)
            slot = (slot + 1) & mask;
        to[slot] = from[i];
    }
    slots_ = std::move(grown);
    slotCount_ = count;
}

const char* NewestByPath::Keep(QByteArrayView path) {
    const std::size_t length = std::size_t(path.size());
    // A path never spans two blocks: one longer than kBytesPerBlock gets a block of its own
    // length, and the unused tail of the previous block is left as it is.
    if (bytes_.empty() || bytesUsed_ + length > bytes_.back().size()) {
        bytes_.emplace_back(qMax(length, kBytesPerBlock));
        bytesUsed_ = 0;
    }
    char* kept = bytes_.back().data() + bytesUsed_;
    // An empty path copies nothing but still gets a pointer into the current block.
    if (length > 0)
        std::memcpy(kept, path.data(), length);
    bytesUsed_ += length;
    return kept;
}

void NewestByPath::Offer(QByteArrayView path, qint64 order, const NewestRecord& copy) {
    // At most half full, so that every search ends soon at an empty slot.
    if (std::size_t(count_ + 1) * 2 > slotCount_)
        Grow();
    const quint32 hash = HashOf(path);
    Slot& slot = Slots()[SlotOf(path, hash)];
    if (slot.index != kEmpty) {
        Entry& entry = EntryAt(slot.index);
        // Only a strictly greater order replaces the record, so between equal orders the first
        // offered stays; the kept path bytes never change.
        if (order > entry.order) {
            entry.order = order;
            entry.exactTime = copy.exactTime ? 1 : 0;
            entry.time = copy.time;
            entry.size = copy.size;
        }
        return;
    }
    const quint32 index = quint32(count_);
    // A new entry block is added when the index passes the end of the last block.
    if ((index >> kEntriesPerBlockBits) >= entries_.size())
        entries_.emplace_back(sizeof(Entry) << kEntriesPerBlockBits);
    EntryAt(index) = Entry{
        Keep(path), quint32(path.size()), copy.exactTime ? 1u : 0u, order, copy.time, copy.size};
    slot = Slot{index, hash};
    ++count_;
}

std::optional<NewestRecord> NewestByPath::Find(QByteArrayView path) const {
    if (slotCount_ == 0)
        return std::nullopt;
    const Slot& slot = Slots()[SlotOf(path, HashOf(path))];
    if (slot.index == kEmpty)
        return std::nullopt;
    const Entry& entry = EntryAt(slot.index);
    return NewestRecord{entry.time, entry.size, entry.exactTime != 0};
}

// Adds the size of every kept path's newest record.
qint64 NewestByPath::Sum() const {
    qint64 sum = 0;
    for (quint32 i = 0; i < quint32(count_); ++i)
        sum += EntryAt(i).size;
    return sum;
}

void NewestByPath::clear() {
    std::vector<LargeBlock>().swap(entries_);
    std::vector<LargeBlock>().swap(bytes_);
    bytesUsed_ = 0;
    slots_ = LargeBlock();
    slotCount_ = 0;
    count_ = 0;
}

void NewestByPath::swap(NewestByPath& other) noexcept {
    std::swap(entries_, other.entries_);
    std::swap(bytes_, other.bytes_);
    std::swap(bytesUsed_, other.bytesUsed_);
    std::swap(slots_, other.slots_);
    std::swap(slotCount_, other.slotCount_);
    std::swap(count_, other.count_);
}

} // namespace quorvel
