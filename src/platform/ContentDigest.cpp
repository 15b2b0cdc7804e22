/*
 * Holds an XXH3 128-bit streaming state behind a pointer to a type declared only here. Add feeds
 * bytes into it, and Result digests what was fed without ending the stream.
 */
#include "platform/ContentDigest.h"

#include <new>
#include <xxhash.h>

namespace quorvel {

struct ContentDigest::State {
    XXH3_state_t* xxh = nullptr;
};

ContentDigest::ContentDigest() : state_(std::make_unique<State>()) {
    state_->xxh = XXH3_createState();
    // A failed allocation throws, so a constructed object always has a state.
    if (!state_->xxh)
        throw std::bad_alloc();
    Reset();
}

ContentDigest::~ContentDigest() {
    XXH3_freeState(state_->xxh);
}

void ContentDigest::Reset() {
    XXH3_128bits_reset(state_->xxh);
}

void ContentDigest::Add(const void* data, std::size_t size) {
    // Empty adds are skipped, so data may be null when size is 0.
    if (size > 0)
        XXH3_128bits_update(state_->xxh, data, size);
}

QByteArray ContentDigest::Result() const {
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_->xxh));
    return QByteArray(reinterpret_cast<const char*>(canonical.digest), kSize);
}

QByteArray DigestOf(const QByteArray& bytes) {
    ContentDigest digest;
    digest.Add(bytes.constData(), std::size_t(bytes.size()));
    return digest.Result();
}

Digest128 Digest128Of(const void* data, std::size_t size) {
    const XXH128_hash_t hash = XXH3_128bits(data, size);
    // The high half comes first, so the defaulted comparison orders digests as 128-bit numbers.
    return {hash.high64, hash.low64};
}

} // namespace quorvel
