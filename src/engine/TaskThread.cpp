#include "TaskThread.h"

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
            if (task_ && taskOwner_)
                QMetaObject::invokeMethod(
                    taskOwner_, [this, control, start] { task_(control, start); },
                    Qt::BlockingQueuedConnection);
            int expected = Requested;
            TaskState.compare_exchange_strong(expected, Idle);
            setPriority(QThread::NormalPriority);
            continue;
        }
        QThread::msleep(10);
    }
}

} // namespace quorvel
