#pragma once

#include <QString>

#include <exception>

namespace quorvel {

// The one place an exception becomes display text: every message the
// program raises is UTF-8.
inline QString ErrorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

} // namespace quorvel
