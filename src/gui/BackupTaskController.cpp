#include "gui/BackupTaskController.h"

#include "engine/TaskThread.h"
#include "engine/WindowMessages.h"
#include "gui/ErrorBox.h"

#include <QCoreApplication>

#include <utility>

namespace quorvel {

BackupTaskController::BackupTaskController(QObject* window, Prompts& prompts, Run run)
    : QObject(window), window_(window) {
    thread_ = new CTaskThread(
        window,
        [this, &prompts, run = std::move(run)](const CopyControl& control, const QDateTime& start) {
            // A failure that escapes the run still returns the window to idle.
            lastOutcome_ = BackupOutcome{};
            if (!RunHandler(prompts, [&] { lastOutcome_ = run(control, start); })) {
                lastOutcome_.ending = TaskEnding::Failed;
                QCoreApplication::postEvent(window_, new WindowMessage(MSG_TASK_DONE));
            }
        },
        this);
    thread_->start(QThread::NormalPriority);
}

BackupTaskController::~BackupTaskController() {
    if (thread_ && thread_->isRunning()) {
        thread_->RequestExit();
        thread_->requestInterruption();
        thread_->wait();
    }
}

void BackupTaskController::Start(const bool* stopFlag, const QDateTime& start) {
    thread_->RequestBackup(window_, stopFlag, start, QThread::NormalPriority);
}

void BackupTaskController::Shutdown() {
    if (!thread_)
        return;
    // The task thread never waits on the window without also watching for
    // the exit, so this wait ends.
    thread_->RequestExit();
    thread_->requestInterruption();
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
}

void BackupTaskController::TaskEnded() {
    Q_EMIT finished(std::exchange(lastOutcome_, BackupOutcome{}));
}

} // namespace quorvel
