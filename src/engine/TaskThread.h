#pragma once

#include "engine/CopyControl.h"

#include <QDateTime>
#include <QThread>

#include <atomic>
#include <functional>

namespace quorvel {

// The program's one background thread. It waits for a backup request and
// hands the whole task to the main thread, waiting until it is done; so it
// accepts one request at a time. While it waits it also watches for the exit
// request, so the main thread can always wait for it to end: it never blocks
// on a window that is itself waiting for the thread.
class CTaskThread final : public QThread {
    Q_OBJECT
public:
    enum State { Idle = 0, Requested = 1, Running = 2, Leave = 4 };

    // taskOwner lives on the main thread; task runs there.
    using Task = std::function<void(const CopyControl&, const QDateTime&)>;
    CTaskThread(QObject* taskOwner, Task task, QObject* parent = nullptr);

    void RequestBackup(QObject* window, const bool* stopFlag, const QDateTime& start,
                       QThread::Priority priority = QThread::NormalPriority);
    void RequestExit() { TaskState.store(Leave); }
    int State() const { return TaskState.load(); }

protected:
    void run() override;

private:
    void HandOver(const CopyControl& control, const QDateTime& start);

    QObject* taskOwner_;
    Task task_;
    std::atomic<int> TaskState{Idle};
    CopyControl Control;
    QDateTime StartTime;
};

} // namespace quorvel
