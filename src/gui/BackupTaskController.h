#pragma once

#include "engine/BackupTask.h"

#include <QObject>

#include <functional>

namespace quorvel {

class CTaskThread;
class Prompts;

// The backup task's side of the console: the task thread that hands each
// requested backup to the main thread, and how the task that ran last went,
// announced once the window has its end message.
class BackupTaskController final : public QObject {
    Q_OBJECT
public:
    // The whole task on the main thread, given the copy control and the
    // start time.
    using Run = std::function<BackupOutcome(const CopyControl&, const QDateTime&)>;

    // window receives the task's messages (MSG_TASK_DONE among them).
    BackupTaskController(QObject* window, Prompts& prompts, Run run);
    ~BackupTaskController() override;

    void Start(const bool* stopFlag, const QDateTime& start);
    // Ends the thread and waits for it; no task starts after this.
    void Shutdown();
    CTaskThread* Thread() const { return thread_; }

    // The window's MSG_TASK_DONE: the outcome of the task that ended.
    void TaskEnded();

Q_SIGNALS:
    void finished(const BackupOutcome& outcome);

private:
    QObject* window_;
    CTaskThread* thread_;
    BackupOutcome lastOutcome_; // of the task that ran last, until its end is handled
};

} // namespace quorvel
