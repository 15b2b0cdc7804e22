#pragma once

#include <QString>

#include <exception>

namespace quorvel {

// The text of a failure for the user and the logs: what() is UTF-8 throughout
// the program.
inline QString ErrorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

} // namespace quorvel
