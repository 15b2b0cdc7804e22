/*
 * Duplicates the folder's descriptor and runs syncfs on it in a thread of its own. Wait joins that
 * thread once and then answers the stored result; the destructor calls Wait.
 */
#include "platform/BackgroundSync.h"

#include "platform/Folder.h"

#include <fcntl.h>
#include <unistd.h>

namespace quorvel {

BackgroundSync::BackgroundSync(const Folder& folder, std::function<void(bool synced)> then) {
    // A descriptor of its own, so the folder may close meanwhile.
    const int fd = folder.IsOpen() ? ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0) {
        // With no descriptor no thread is started, and Wait answers false without joining.
        waited_ = true;
        return;
    }
    thread_ = std::thread([this, fd, then = std::move(then)] {
        succeeded_ = ::syncfs(fd) == 0;
        ::close(fd);
        if (then)
            then(succeeded_);
    });
}

BackgroundSync::~BackgroundSync() {
    Wait();
}

bool BackgroundSync::Wait() {
    if (!waited_) {
        thread_.join();
        waited_ = true;
    }
    return succeeded_;
}

} // namespace quorvel
