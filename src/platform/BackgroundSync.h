#pragma once

#include <functional>
#include <thread>

namespace quorvel {

class Folder;

// Flushes the filesystem a folder is on while the caller goes on working:
// the copies made before the start are on the disk once Wait answers true.
// then, when given, runs on the same thread once the flush has ended, with
// whether it succeeded (not at all when the folder could not be taken); it
// must not throw.
class BackgroundSync {
public:
    explicit BackgroundSync(const Folder& folder, std::function<void(bool synced)> then = {});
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
