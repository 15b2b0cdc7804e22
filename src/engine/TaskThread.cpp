#include "engine/TaskThread.h"

#include <QMetaObject>

#include <memory>

namespace quorvel {

namespace {

// One task handed to the main thread. Whoever moves it out of Waiting first
// decides: the main thread runs it, or the thread leaves and it never runs.
struct HandedTask {
    enum Step { Waiting, Started, Finished, Abandoned };
    std::atomic<int> step{Waiting};
};

} // namespace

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

void CTaskThread::HandOver(const CopyControl& control, const QDateTime& start) {
    auto handed = std::make_shared<HandedTask>();
    // Posted to the task's owner, not to this object: the task may outlive
    // this thread object when the program ends while it runs.
    QMetaObject::invokeMethod(
        taskOwner_,
        [task = task_, handed, control, start] {
            int waiting = HandedTask::Waiting;
            if (!handed->step.compare_exchange_strong(waiting, HandedTask::Started))
                return;
            task(control, start);
            handed->step.store(HandedTask::Finished);
        },
        Qt::QueuedConnection);
    for (;;) {
        const int step = handed->step.load();
        if (step == HandedTask::Finished)
            return;
        if (TaskState.load() == Leave || isInterruptionRequested()) {
            // Leaving: a task not started yet never starts; one that runs
            // goes on by itself on the main thread.
            int waiting = HandedTask::Waiting;
            handed->step.compare_exchange_strong(waiting, HandedTask::Abandoned);
            return;
        }
        QThread::msleep(10);
    }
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
                HandOver(control, start);
            int running = Running;
            TaskState.compare_exchange_strong(running, Idle);
            setPriority(QThread::NormalPriority);
            continue;
        }
        QThread::msleep(10);
    }
}

} // namespace quorvel
