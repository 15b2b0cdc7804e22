#pragma once

#include <QString>

#include <exception>

namespace quorvel {

// An error's message as display text: what() carries UTF-8.
inline QString ErrorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

} // namespace quorvel
