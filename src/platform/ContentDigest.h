#pragma once

#include <QByteArray>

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

// Whether bytes have the form of a stored digest.
inline bool IsDigest(const QByteArray& bytes) {
    return bytes.size() == ContentDigest::kSize;
}

} // namespace quorvel
