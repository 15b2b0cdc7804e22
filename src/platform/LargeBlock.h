#pragma once

#include <cstddef>

namespace quorvel {

// A block of memory of some megabytes for tables that grow to hundreds of
// megabytes: the system is asked to back it with large pages, so filling it
// costs a fraction of the page faults. Its bytes start undefined.
class LargeBlock {
public:
    LargeBlock() = default;
    explicit LargeBlock(std::size_t bytes);
    ~LargeBlock();
    LargeBlock(LargeBlock&& other) noexcept;
    LargeBlock& operator=(LargeBlock&& other) noexcept;
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;

    char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace quorvel
