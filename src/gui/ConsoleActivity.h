#pragma once

#include "config/Scheduler.h"

#include <QObject>
#include <QString>

namespace quorvel {

enum ConsoleState { Idle = 0, BackingUp = 1, Restoring = 2, Editing = 3, Rebuilding = 4 };

// The tray pictures by their number.
enum class TrayPicture { Idle = 0, TaskA = 2, TaskB = 3 };

// What the console is doing: its state, the tray picture that shows it, the
// exit question while it is open, whether the first tick of the main timer
// came, and the scheduler's memory. The window asks it before it starts
// anything.
class ConsoleActivity final : public QObject {
    Q_OBJECT
public:
    explicit ConsoleActivity(QObject* parent = nullptr);

    ConsoleState State() const { return state_; }
    void SetState(ConsoleState state) { state_ = state; }
    bool TaskRunning() const { return state_ == BackingUp || state_ == Restoring; }
    // Busy: a task, a rebuild or an editing view, or the exit question open.
    bool Busy() const { return state_ != Idle || asking_; }

    bool AskingToExit() const { return asking_; }
    void SetAskingToExit(bool asking) { asking_ = asking; }

    // The tray picture by its number (0 to 3); a task alternates 2 and 3.
    int TrayPictureIndex() const { return trayPicture_; }
    void SetTrayPicture(TrayPicture picture) { trayPicture_ = int(picture); }
    void AnimateTrayPicture();
    // The tray icon's hint for the state.
    QString TrayHint() const;

    bool FirstTickDone() const { return firstTickDone_; }
    void SetFirstTickDone() { firstTickDone_ = true; }

    Scheduler& BackupScheduler() { return scheduler_; }

    // Why a backup asked for from outside cannot start now; empty when it can.
    QString RefusalOfRequestedBackup() const;

private:
    ConsoleState state_ = Idle;
    int trayPicture_ = 0;
    bool asking_ = false;
    bool firstTickDone_ = false;
    Scheduler scheduler_;
};

} // namespace quorvel
