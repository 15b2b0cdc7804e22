/*
 * Opens the mount table once, without blocking, and drains it from offset zero at construction and
 * on each Rearm, so the descriptor can report the next change.
 */
#include "platform/MountTableWatch.h"

#include <fcntl.h>
#include <unistd.h>

namespace quorvel {

MountTableWatch::MountTableWatch()
    : fd_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
    Rearm();
}

MountTableWatch::~MountTableWatch() {
    if (fd_ >= 0)
        ::close(fd_);
}

void MountTableWatch::Rearm() {
    if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) < 0)
        return;
    char buffer[8192];
    while (::read(fd_, buffer, sizeof buffer) > 0) {
    }
}

} // namespace quorvel
