#pragma once

#include <QString>

namespace quorvel {

// Keeps two runs of the command line from working on one program folder at
// once when the single-instance lock cannot tell them apart (the desktop
// program holds it for another program folder): an exclusive flock on a
// file named after the folder in the user's private runtime folder, held
// for the life of the object and dropped by the kernel when the process dies.
class ProgramFolderLock {
public:
    ProgramFolderLock() = default;
    ~ProgramFolderLock();
    ProgramFolderLock(const ProgramFolderLock&) = delete;
    ProgramFolderLock& operator=(const ProgramFolderLock&) = delete;

    // False when another process holds the lock of folder, or no lock file
    // can be had.
    bool Acquire(const QString& folder);
    bool Held() const { return fd_ >= 0; }

    // The lock file of a program folder; empty when there is no safe place.
    static QString LockFilePath(const QString& folder);

private:
    int fd_ = -1;
};

} // namespace quorvel
