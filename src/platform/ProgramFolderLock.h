#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// Keeps any two processes that write one catalogue apart, whatever their
// environment: an exclusive flock on the file "Quorvel.lock" inside the
// program folder, held for the life of the object and dropped by the kernel
// when the process dies. The holder writes its process id and its name into
// the file, so one that finds it taken can say who has it.
class ProgramFolderLock {
public:
    enum class Outcome {
        Held,       // the lock is ours
        Taken,      // another process holds it
        Unavailable // the lock file cannot be made or opened
    };

    // Who holds a program folder's lock, as its note says.
    struct Holder {
        qint64 pid = 0;  // 0 when the note is missing or unreadable
        QString program; // the holder's name, UTF-8 in the file
    };

    ProgramFolderLock() = default;
    ~ProgramFolderLock();
    ProgramFolderLock(const ProgramFolderLock&) = delete;
    ProgramFolderLock& operator=(const ProgramFolderLock&) = delete;

    // Takes the lock of folder; program is the note's name for this process.
    Outcome Take(const QString& folder, const QString& program);
    // Take, true when held.
    bool Acquire(const QString& folder, const QString& program = QString()) {
        return Take(folder, program) == Outcome::Held;
    }
    bool Held() const { return fd_ >= 0; }

    // The note in the lock file of folder; ask after Take answered Taken.
    static Holder HolderOf(const QString& folder);

    // <folder>/Quorvel.lock; empty for an empty folder.
    static QString LockFilePath(const QString& folder);

private:
    int fd_ = -1;
};

inline constexpr char kProgramFolderLockName[] = "Quorvel.lock";

} // namespace quorvel
