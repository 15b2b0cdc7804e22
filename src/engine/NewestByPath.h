#pragma once

#include "platform/LargeBlock.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace quorvel {

// What the catalogue holds of a copy: its file's write time and size.
struct NewestRecord {
    // UTC nanoseconds when exactTime is set; else the catalogue text's
    // yyyymmddhhnnss number (-1 when it is none).
    qint64 time = -1;
    qint64 size = -1; // -1 when the text is not a size
    bool exactTime = false;
};

// One recorded copy per recorded path, the one of the latest task that
// recorded it.
// Paths are kept as their bytes (the path codec's form) in large blocks and
// found through an open-addressing table. Written here rather than taken
// from QHash: a catalogue of a million files must load in a fraction of the
// memory and time a QHash of QStrings takes, and nothing is ever copied as
// the table grows but the table of slots itself.
class NewestByPath {
public:
    NewestByPath() = default;
    NewestByPath(const NewestByPath&) = delete;
    NewestByPath& operator=(const NewestByPath&) = delete;

    // Keeps copy for path unless a task of a later or the same order holds
    // it already: among rows of equal order the first one read stays.
    void Offer(QByteArrayView path, qint64 order, const NewestRecord& copy);
    // The kept copy of path, nothing when no row holds it.
    std::optional<NewestRecord> Find(QByteArrayView path) const;
    qsizetype size() const { return count_; }
    // Sum of the kept sizes (a size that is not one counts as -1).
    qint64 Sum() const;
    // Calls fn(path, copy) for every kept copy, in the order first offered.
    template <typename Fn> void ForEach(Fn fn) const {
        for (quint32 i = 0; i < quint32(count_); ++i) {
            const Entry& entry = EntryAt(i);
            fn(QByteArrayView(entry.bytes, entry.length),
               NewestRecord{entry.time, entry.size, entry.exactTime != 0});
        }
    }
    void clear();
    void swap(NewestByPath& other) noexcept;

private:
    // 40 bytes: a million recorded files take 40 MB here.
    struct Entry {
        const char* bytes;
        quint32 length;
        quint32 exactTime; // 0 or 1, in what would be padding
        qint64 order;
        qint64 time;
        qint64 size;
    };
    // An entry's number with its hash, so that most other entries are told
    // apart without being read.
    struct Slot {
        quint32 index;
        quint32 hash;
    };
    static constexpr quint32 kEmpty = 0xffffffffu;
    static constexpr int kEntriesPerBlockBits = 16;
    static constexpr std::size_t kBytesPerBlock = std::size_t(4) << 20;

    Entry& EntryAt(quint32 index) const;
    Slot* Slots() const { return reinterpret_cast<Slot*>(slots_.data()); }
    qsizetype SlotOf(QByteArrayView path, quint32 hash) const;
    const char* Keep(QByteArrayView path);
    void Grow();

    std::vector<LargeBlock> entries_; // 65,536 entries each
    std::vector<LargeBlock> bytes_;   // the paths, one after another
    std::size_t bytesUsed_ = 0;       // in the last block of bytes_
    LargeBlock slots_;
    std::size_t slotCount_ = 0;
    qsizetype count_ = 0;
};

} // namespace quorvel
