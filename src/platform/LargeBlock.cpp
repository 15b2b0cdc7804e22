/*
 * Allocates a size rounded up to whole 2 MiB pages, aligned to 2 MiB, and frees it with free;
 * moves hand the pointer over.
 */
#include "platform/LargeBlock.h"

#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace quorvel {

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;

} // namespace

LargeBlock::LargeBlock(std::size_t bytes) {
    // Rounds up to a multiple of the large page: 5,000,000 bytes becomes 3 pages, or 6,291,456
    // bytes.
    size_ = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    data_ = static_cast<char*>(std::aligned_alloc(kLargePage, size_));
    if (!data_)
        throw std::bad_alloc();
    ::madvise(data_, size_, MADV_HUGEPAGE); // a wish: without it, small pages
}

LargeBlock::~LargeBlock() {
    std::free(data_);
}

LargeBlock::LargeBlock(LargeBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

} // namespace quorvel
