#pragma once

class QObject;

namespace quorvel {

// What every copy is given: the window that receives its progress (may be
// null) and the stop flag of the operation, which the copy only reads.
struct CopyControl {
    QObject* window = nullptr;
    const bool* stopFlag = nullptr;
    bool Stopped() const { return stopFlag && *stopFlag; }
};

// The program-wide stop flags of a backup and of a restore, set by the
// progress view's stop button.
extern bool BackupStop;
extern bool RestoreStop;

} // namespace quorvel
