#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <compare>
#include <cstddef>
#include <memory>

namespace quorvel {

// The digest of a copy's content: XXH3 with 128 bits, computed as the bytes
// go by. Its stored form is the 16 bytes of XXH128's canonical (big-endian)
// representation.
class ContentDigest {
public:
    ContentDigest();
    ~ContentDigest();
    ContentDigest(const ContentDigest&) = delete;
    ContentDigest& operator=(const ContentDigest&) = delete;

    // Starts over, as for a new file.
    void Reset();
    void Add(const void* data, std::size_t size);
    // The 16 bytes of what was added since the last reset.
    QByteArray Result() const;

    static constexpr int kSize = 16;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The digest of a block of bytes at once.
QByteArray DigestOf(const QByteArray& bytes);

// A digest held as two numbers, for tables of many (no allocation each).
struct Digest128 {
    quint64 high = 0;
    quint64 low = 0;
    friend auto operator<=>(const Digest128&, const Digest128&) = default;
};
Digest128 Digest128Of(const void* data, std::size_t size);

// Whether bytes have the form of a stored digest.
inline bool IsDigest(const QByteArray& bytes) {
    return bytes.size() == ContentDigest::kSize;
}

} // namespace quorvel
