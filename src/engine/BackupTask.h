#pragma once

// All that the programs around the engine need to run a backup task.

#include "engine/BackupOutcome.h"
#include "engine/CopyControl.h"
#include "engine/TaskHost.h"
#include "platform/Volumes.h" // SystemVolumes(), what a caller usually runs with

#include <QDateTime>
#include <QStringList>

#include <functional>

namespace quorvel {

struct BackupProperties;
class Clock;
class Notifier;

// What a backup needs from the program around it. The main window supplies
// the real ones; tests and benchmarks their own.
struct BackupEnvironment : TaskHost {
    BackupProperties& properties;
    Notifier& notifier;
    const Clock& clock;                 // the time of the work-log lines
    std::function<void()> saveSettings; // stores the settings record
};

// The whole task on the calling (main) thread: passes until the walk ends or
// the user stops, the catalogue copy to the target, the summary, then
// MSG_TASK_DONE to window. An error ends the task in order, and is shown.
// The task is recorded under start, or a second later for each recorded
// task that started in the same second (outcome.start tells). Answers how it
// went.
// afterBackup, when given, runs once the passes ended well and were not
// stopped, while the stop button still works (the desktop program's
// scheduled check of the backup disk); its lines join the summary's.
using AfterBackup = std::function<QStringList()>;
BackupOutcome RunBackupTask(BackupEnvironment& environment, const CopyControl& control,
                            const QDateTime& start, const AfterBackup& afterBackup = {});

} // namespace quorvel
