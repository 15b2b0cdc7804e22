#include "engine/BackupTask.h"

#include "catalogue/CatalogueCompaction.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "config/BackupProperties.h"
#include "engine/BackupRecords.h"
#include "engine/BackupRun.h"
#include "engine/Notifier.h"
#include "engine/ProgressView.h"
#include "engine/TaskTally.h"
#include "engine/TextForms.h"
#include "engine/WindowMessages.h"
#include "engine/WorkLog.h"
#include "platform/ErrorText.h"

#include <QCoreApplication>

namespace quorvel {

BackupOutcome RunBackupTask(BackupEnvironment& environment, const CopyControl& control,
                            const QDateTime& start) {
    BackupOutcome outcome;
    TaskTally tally;
    int passes = 0;
    QString failure;
    {
        CatalogueQuery query(CatalogueConnectionString());
        try {
            for (;;) {
                environment.view.ResetOverallProgress();
                BackupRun run(environment, control, query, start, tally);
                const PassOutcome pass = run.RunBackupPass();
                outcome.ending = pass.ending;
                if (!pass.ran)
                    break;
                ++passes;
                if (pass.result != PassResult::NewPlace)
                    break;
                if (environment.saveSettings)
                    environment.saveSettings();
            }
        } catch (const std::exception& error) {
            // The task still ends in order, and says why.
            failure = ErrorText(error);
            WriteDebugLog(failure);
            WriteWorkLog(environment.view, TimeStampedLine(environment.clock,
                                                           QStringLiteral("备份出错：") + failure));
        }
        query.Close();
        query.Release();
    }
    if (passes > 0) {
        try {
            // Only onto the disk the task wrote to, never into the folder left
            // where a disk that went away was mounted.
            CompactCatalogue(TargetStillThere(environment)
                                 ? environment.properties.asDestinationDirectory
                                 : QString());
        } catch (const std::exception& error) {
            WriteDebugLog(ErrorText(error));
        }
    }
    PumpEvents(environment.pump); // the window shows the last progress
    environment.view.EnableStopButton(false);
    if (passes > 0) {
        QStringList notes;
        if (tally.specialSkipped > 0)
            notes.append(SpecialSkippedLine(tally.specialSkipped));
        if (tally.roundedTimes > 0)
            notes.append(RoundedTimesLine(tally.roundedTimes));
        outcome.summary = ShowRunSummary(start, environment.view, environment.notifier, notes);
    }
    if (!failure.isEmpty()) {
        environment.view.SetStatusText(QStringLiteral("本次备份失败！"));
        environment.notifier.ShowNotification(QStringLiteral("错误提示:"), QString(),
                                              QStringLiteral("备份出错：") + failure);
        outcome.ending = TaskEnding::Failed;
        outcome.error = failure;
    }
    outcome.passes = passes;
    outcome.stopped = control.Stopped();
    outcome.filesCopied = tally.filesCopied;
    for (auto it = tally.failed.cbegin(); it != tally.failed.cend(); ++it)
        outcome.failedFiles.append({it.key(), it.value()});
    outcome.abandonedSources = tally.abandonedSources;
    outcome.specialSkipped = tally.specialSkipped;
    outcome.roundedTimes = tally.roundedTimes;
    if (control.window)
        QCoreApplication::postEvent(control.window, new WindowMessage(MSG_TASK_DONE));
    return outcome;
}

} // namespace quorvel
