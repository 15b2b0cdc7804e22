/*
 * Runs the backup-disk read check for the console, either chained after a backup through the
 * AfterBackup callback or as a task on its own. Both paths go through CheckNow, which passes the
 * target's serial number and the environment's view, clock, pump and volumes to CheckBackupDisk,
 * echoes each result line to the progress view and records when a full check happened. The task on
 * its own also drives the stop button, the status line, a notification and the done message to the
 * window.
 */
#include "gui/ConsoleDiskCheck.h"

#include "config/BackupProperties.h"
#include "config/DiskCheckSchedule.h"
#include "disks/BackupDiskCheck.h"
#include "engine/Notifier.h"
#include "engine/ProgressView.h"
#include "engine/WindowMessages.h"
#include "platform/Clock.h"
#include "platform/ErrorText.h"

#include <QCoreApplication>

namespace quorvel {

namespace {

const QString kTitle = QStringLiteral("检查备份磁盘");

// Reads the disk; the result list goes to the progress lines, and a check
// that read every copy is remembered as the last one.
BackupDiskCheckReport CheckNow(BackupEnvironment& environment, const CopyControl& control) {
    // The time is taken before the check starts, so the saved time is when the check began, not
    // when it ended.
    const QDateTime now = environment.clock.Now();
    const BackupDiskCheckReport report =
        CheckBackupDisk(quint32(environment.properties.DestinationSerialNumber), environment.view,
                        control, environment.clock, environment.pump, environment.volumes);
    for (const QString& line : report.results)
        environment.view.ShowProgressLine(line);
    // A check that did not run, for example with no disk connected, or that was stopped, is not
    // saved, so the next due test still finds a check due.
    if (report.ran && !report.stopped)
        SaveLastDiskCheck(now);
    return report;
}

} // namespace

AfterBackup ScheduledDiskCheck(BackupEnvironment& environment, const CopyControl& control) {
    // The lambda captures both by reference, so environment and control must outlive the later
    // call made after the backup.
    return [&environment, &control]() -> QStringList {
        if (!DiskCheckDue(environment.properties.diskCheckDays, LoadLastDiskCheck(),
                          environment.clock.Now()))
            return {};
        return CheckNow(environment, control).summary;
    };
}

BackupOutcome RunDiskCheckTask(BackupEnvironment& environment, const CopyControl& control) {
    BackupOutcome outcome;
    environment.view.EnableStopButton(true);
    BackupDiskCheckReport report;
    QString failure;
    // Only std::exception is caught. Its text later replaces the whole summary with a single error
    // line.
    try {
        report = CheckNow(environment, control);
    } catch (const std::exception& error) {
        failure = ErrorText(error);
    }
    PumpEvents(environment.pump);
    environment.view.EnableStopButton(false);
    QStringList lines = report.summary;
    if (!failure.isEmpty())
        lines = {kTitle + QStringLiteral("出错：") + failure};
    else if (!report.ran && lines.isEmpty())
        lines = {QStringLiteral("备份磁盘没有连接在系统中，无法检查。")};
    // The status line shows the first summary line only when the check ran without error;
    // otherwise it shows the fixed text.
    environment.view.SetStatusText(
        report.ran && failure.isEmpty() ? lines.value(0) : QStringLiteral("无法检查备份磁盘"));
    // The first line is the popup's headline and the remaining lines, joined with newlines, form
    // its body. With a single line the body is empty.
    environment.notifier.ShowNotification(kTitle, lines.value(0),
                                          lines.mid(1).join(QLatin1Char('\n')));
    outcome.summary = lines;
    outcome.stopped = control.Stopped();
    if (!failure.isEmpty()) {
        outcome.ending = TaskEnding::Failed;
        outcome.error = failure;
    }
    // The message is posted only when the control names a window, and it is queued, so the window
    // handles it after this function has returned.
    if (control.window)
        QCoreApplication::postEvent(control.window, new WindowMessage(MSG_TASK_DONE));
    return outcome;
}

} // namespace quorvel
