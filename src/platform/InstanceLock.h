#pragma once

#include <QString>

namespace quorvel {

// The single-instance lock: the file "__CM_CHECK_QuorvelBackup" in the user's
// private runtime folder, held with an exclusive flock for the life of the
// object. The kernel drops the lock when the process dies, so a crashed
// instance never blocks a start.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Creates (truncates) the lock file and takes the lock. False when another
    // process holds it or the file cannot be created.
    bool Acquire();
    bool Held() const { return fd_ >= 0; }

    // $XDG_RUNTIME_DIR, else ($TMPDIR or /tmp)/QuorvelBackup-<uid>/, created
    // private to the user when missing; ends with "/". Empty when no safe
    // folder can be had.
    static QString UserRuntimeFolder();
    static QString LockFilePath();

private:
    int fd_ = -1;
};

inline constexpr char kInstanceLockName[] = "__CM_CHECK_QuorvelBackup";

} // namespace quorvel
