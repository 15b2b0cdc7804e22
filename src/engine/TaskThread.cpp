#include "TaskThread.h"

namespace quorvel {

CTaskThread::CTaskThread(QObject* parent) : QThread(parent) {
    setObjectName(QStringLiteral("TaskThread"));
}

void CTaskThread::run() {
    while (!isInterruptionRequested()) {
        const int state = TaskState.load();
        if (state == Leave)
            break;
        if (state == Requested)
            TaskState.store(Idle); // no backup engine yet: nothing to run
        QThread::msleep(10);
    }
}

} // namespace quorvel
