#pragma once

#include <QThread>

#include <atomic>

namespace quorvel {

// The program's one background thread. It waits for a backup request and
// hands the task to the main thread; until the backup engine is in place it
// only waits, and it leaves on RequestExit.
class CTaskThread final : public QThread {
    Q_OBJECT
public:
    enum State { Idle = 0, Requested = 1, Leave = 4 };

    explicit CTaskThread(QObject* parent = nullptr);

    void RequestExit() { TaskState.store(Leave); }
    int State() const { return TaskState.load(); }

protected:
    void run() override;

private:
    std::atomic<int> TaskState{Idle};
};

} // namespace quorvel
