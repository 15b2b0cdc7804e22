#pragma once

#include <thread>

namespace quorvel {

class Folder;

// Flushes the filesystem a folder is on while the caller goes on working:
// the copies made before the start are on the disk once Wait answers true.
class BackgroundSync {
public:
    explicit BackgroundSync(const Folder& folder);
    ~BackgroundSync(); // waits
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

    // Waits for the flush; true when it succeeded.
    bool Wait();

private:
    std::thread thread_;
    bool succeeded_ = false;
    bool waited_ = false;
};

} // namespace quorvel
