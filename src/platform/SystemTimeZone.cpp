/*
 * Names /etc/localtime in TZ, unless TZ is set or that file is unreadable.
 */
#include "platform/SystemTimeZone.h"

#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace quorvel {

void PinSystemTimeZone() {
    if (std::getenv("TZ") != nullptr || ::access("/etc/localtime", R_OK) != 0)
        return;
    ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
}

} // namespace quorvel
