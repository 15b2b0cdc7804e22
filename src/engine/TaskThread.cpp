#include "engine/TaskThread.h"

#include <QMetaObject>

namespace quorvel {

CTaskThread::CTaskThread(QObject* taskOwner, Task task, QObject* parent)
    : QThread(parent), taskOwner_(taskOwner), task_(std::move(task)) {
    setObjectName(QStringLiteral("TaskThread"));
}

void CTaskThread::RequestBackup(QObject* window, const bool* stopFlag, const QDateTime& start,
                                QThread::Priority priority) {
    // Only called while idle, from the main thread: the thread reads these
    // once it sees the request.
    Control = {window, stopFlag};
    StartTime = start;
    if (isRunning())
        setPriority(priority);
    TaskState.store(Requested);
}

void CTaskThread::run() {
    while (!isInterruptionRequested()) {
        const int state = TaskState.load();
        if (state == Leave)
            break;
        if (state == Requested) {
            const CopyControl control = Control;
            const QDateTime start = StartTime;
            // Running, not Requested, while the task runs: a request made as
            // soon as the window has seen the task end must not be lost.
            int requested = Requested;
            if (!TaskState.compare_exchange_strong(requested, Running))
                continue;
            if (task_ && taskOwner_)
                QMetaObject::invokeMethod(
                    taskOwner_, [this, control, start] { task_(control, start); },
                    Qt::BlockingQueuedConnection);
            int running = Running;
            TaskState.compare_exchange_strong(running, Idle);
            setPriority(QThread::NormalPriority);
            continue;
        }
        QThread::msleep(10);
    }
}

} // namespace quorvel
