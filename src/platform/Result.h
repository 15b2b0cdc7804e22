#pragma once

#include <QString>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <variant>

namespace quorvel {

// Why a system call failed: its errno, and the system's own words for it
// unless the caller gave other ones.
class SystemError {
public:
    explicit SystemError(int code, QString text = QString())
        : code_(code), text_(std::move(text)) {}

    int code() const { return code_; }
    QString text() const {
        if (!text_.isEmpty())
            return text_;
        // strerror answers in the encoding of the user's locale.
        return QString::fromLocal8Bit(std::strerror(code_));
    }

private:
    int code_ = 0;
    QString text_;
};

// The errno the last failed call left.
inline SystemError LastSystemError() {
    return SystemError(errno);
}

// What a platform call that can fail answers: its value, or why it failed.
// Tests as true when it holds a value.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(SystemError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool HasValue() const { return state_.index() == 0; }
    explicit operator bool() const { return HasValue(); }

    // Only when HasValue().
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T ValueOr(T fallback) const& { return HasValue() ? value() : std::move(fallback); }

    // Only when !HasValue().
    const SystemError& error() const { return std::get<1>(state_); }

private:
    std::variant<T, SystemError> state_;
};

// An action that either was done or failed.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(SystemError error) : error_(std::move(error)) {}

    bool HasValue() const { return !error_.has_value(); }
    explicit operator bool() const { return HasValue(); }

    // Only when !HasValue().
    const SystemError& error() const { return *error_; }

private:
    std::optional<SystemError> error_;
};

// The errno of a failed action, 0 when it was done.
inline int ErrorCode(const Result<void>& result) {
    return result ? 0 : result.error().code();
}

} // namespace quorvel
