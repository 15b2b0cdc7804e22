#pragma once

namespace quorvel {

// The kernel's mount table as something to wait on: /proc/self/mountinfo
// signals each change of the process's mounts with POLLPRI (an exceptional
// condition on its descriptor). After each signal the file must be read
// again from its start, or the next change is not signalled.
class MountTableWatch {
public:
    MountTableWatch();
    ~MountTableWatch();
    MountTableWatch(const MountTableWatch&) = delete;
    MountTableWatch& operator=(const MountTableWatch&) = delete;

    // The descriptor to wait on for an exceptional condition; -1 when the
    // table cannot be opened.
    int Descriptor() const { return fd_; }
    // Reads the table through from its start: the change seen so far is
    // taken, the next one will be signalled.
    void Rearm();

private:
    int fd_ = -1;
};

} // namespace quorvel
