#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// A descriptor holding an exclusive lock on the file at path (made 0600 where
// missing, never through a link), or -1 when another holds it or it cannot be
// opened. Closing the descriptor lets the lock go.
int TryLockFile(const QString& path);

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
    // process holds it or the file cannot be created. The holder's note, if
    // any, is written into the file once the lock is held, so that a start
    // that finds the lock taken can tell who has it (the desktop program
    // leaves the file empty).
    bool Acquire(const QByteArray& holder = {});
    bool Held() const { return fd_ >= 0; }

    // The note in the lock file: the holder's, when the lock is held (ask only
    // after Acquire failed); empty when the holder left none.
    static QByteArray Holder();

    // $XDG_RUNTIME_DIR, else ($TMPDIR or /tmp)/QuorvelBackup-<uid>/, created
    // private to the user when missing; ends with "/". Empty when no safe
    // folder can be had.
    static QString UserRuntimeFolder();
    static QString LockFilePath();

private:
    int fd_ = -1;
};

inline constexpr char kInstanceLockName[] = "__CM_CHECK_QuorvelBackup";

// The notes of the command-line program: holding the lock for a backup run.
inline constexpr char kCommandLineBackupHolder[] = "quorvel-cli backup";

} // namespace quorvel
