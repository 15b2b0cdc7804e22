#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The entry point every fuzz target defines; libFuzzer or the replay driver
// calls it with one input at a time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace quorvel::fuzz {

// A property of the code under test that failed for the current input:
// printed, then abort() so that libFuzzer keeps the input as a crash.
[[noreturn]] inline void Fail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
    std::abort();
}

// Reads a fuzz input piece by piece; past the end every piece is empty or 0.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size)
        : bytes_(reinterpret_cast<const char*>(data), qsizetype(size)) {}

    quint8 TakeByte() { return pos_ < bytes_.size() ? quint8(bytes_[pos_++]) : 0; }
    quint64 TakeUnsigned(int byteCount) {
        quint64 value = 0;
        for (int i = 0; i < byteCount; ++i)
            value = (value << 8) | TakeByte();
        return value;
    }
    // The bytes up to the next NUL byte (which is consumed), or the rest.
    QByteArray TakePiece() {
        const qsizetype end = bytes_.indexOf('\0', pos_);
        const qsizetype stop = end < 0 ? bytes_.size() : end;
        const QByteArray piece = bytes_.mid(pos_, stop - pos_);
        pos_ = end < 0 ? bytes_.size() : end + 1;
        return piece;
    }
    QByteArray Rest() {
        const QByteArray rest = bytes_.mid(pos_);
        pos_ = bytes_.size();
        return rest;
    }
    bool AtEnd() const { return pos_ >= bytes_.size(); }
    const QByteArray& All() const { return bytes_; }

private:
    QByteArray bytes_;
    qsizetype pos_ = 0;
};

} // namespace quorvel::fuzz

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::quorvel::fuzz::Fail(__FILE__, __LINE__, #condition);                                 \
    } while (false)
