/*
 * Runs one backup task in the benchmark's child process and reports on it. PrepareProgramFolder
 * comes first: it points the program at a home folder, prepares the catalogue and stores settings
 * for the source and target. RunHeadlessChild then drives RunBackupTask with a view, a notifier
 * and prompts that record instead of drawing, and turns what they recorded into named values.
 * Phase times come from when the view first saw each status text; the copied count and errors come
 * from the popups the notifier kept.
 */
#include "ProgramRunChild.h"

#include "BenchArguments.h"
#include "ChildResult.h"
#include "PhaseTimingView.h"
#include "RecordingNotifier.h"
#include "ScriptedPrompts.h"
#include "catalogue/CatalogueStore.h"
#include "config/SettingsStore.h"
#include "engine/BackupTask.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "platform/Volumes.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <stdexcept>

namespace quorvel::bench {

BackupProperties PrepareProgramFolder(const QString& home, const QString& source,
                                      const QString& target) {
    SetProgramFolder(home);
    RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
    PrepareCatalogue();
    BackupProperties properties;
    const bool complete = LoadSettings(properties);
    const BackupProperties stored = properties;
    // The target gets exactly one trailing '/', so "/mnt/t" and "/mnt/t/" store the same value.
    properties.asSourceDirectory = QStringLiteral(">") + source + QStringLiteral("|");
    properties.asDestinationDirectory = target.endsWith(QLatin1Char('/')) ? target : target + '/';
    properties.DestinationSerialNumber = qint32(VolumeSerialOfPath(target));
    properties.strategy.mode = 0; // no schedule: only the benchmark starts tasks
    // A serial of 0 counts as no volume and stops the run before anything is saved.
    if (properties.DestinationSerialNumber == 0)
        throw std::runtime_error("the target has no volume serial: " + target.toStdString());
    // A user's later runs start from settings already stored: rewriting them
    // would change the catalogue before every measured run.
    if (!complete || properties.asSourceDirectory != stored.asSourceDirectory ||
        properties.asDestinationDirectory != stored.asDestinationDirectory ||
        properties.DestinationSerialNumber != stored.DestinationSerialNumber ||
        properties.strategy.mode != stored.strategy.mode)
        SaveSettings(properties);
    return properties;
}

int CopiedFromSummary(const QList<QStringList>& shown) {
    // Only each popup's first text is matched, and the first popup that matches wins.
    static const QRegularExpression summary(QStringLiteral("^本次成功备份 (\\d+) 个文件$"));
    for (const QStringList& popup : shown) {
        const QRegularExpressionMatch match = summary.match(popup.value(0));
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    return -1;
}

QString ErrorFromPopups(const QList<QStringList>& shown) {
    QStringList errors;
    for (const QStringList& popup : shown)
        if (popup.value(0) == QStringLiteral("错误提示:"))
            errors.append(popup.value(2));
    return errors.join(QStringLiteral("; "));
}

int RunHeadlessChild(const BenchArguments& arguments, ChildResult& result) {
    BackupProperties properties =
        PrepareProgramFolder(arguments.home, arguments.source, arguments.target);
    QElapsedTimer clock;
    PhaseTimingView view(clock);
    test::RecordingNotifier notifier;
    test::ScriptedPrompts prompts;
    SystemClock systemClock;
    // Adds up the real time of every pause the engine asks for, so fixed waits can be told apart
    // from work.
    qint64 waitedNs = 0;
    const Sleeper timedSleep = [&](int milliseconds) {
        QElapsedTimer slept;
        slept.start();
        QThread::msleep(ulong(milliseconds));
        waitedNs += slept.nsecsElapsed();
    };
    BackupEnvironment environment{{view, prompts, SystemVolumes(), nullptr,
                                   [] {}, // no window: nothing to let run
                                   timedSleep},
                                  properties,
                                  notifier,
                                  systemClock,
                                  [&] { SaveSettings(properties); }};
    bool stop = false;
    // The clock starts only after setup, so preparing the folder and catalogue is outside seconds.
    // The view reads the same clock, so the phase marks share its zero.
    clock.start();
    RunBackupTask(environment, CopyControl{nullptr, &stop},
                  QDateTime::fromSecsSinceEpoch(arguments.start));
    result.Set(QStringLiteral("seconds"), double(clock.nsecsElapsed()) / 1e9);
    result.Set(QStringLiteral("waits"), double(waitedNs) / 1e9);
    // The status texts that open each phase, as seconds into the task.
    const QList<QPair<QString, QString>> marks{
        {QStringLiteral("count"), QStringLiteral("系统正在扫描源文件夹！")},
        {QStringLiteral("load"), QStringLiteral("系统正在扫描备份记录！")},
        {QStringLiteral("walk"), QStringLiteral("系统正在备份数据！")},
        {QStringLiteral("statistics"), QStringLiteral("系统正在统计当前磁盘备份信息！")},
        {QStringLiteral("end"), QStringLiteral("本次备份任务已完成！")},
    };
    for (const auto& mark : marks)
        result.Set(QStringLiteral("phase.") + mark.first, view.FirstShown(mark.second));
    result.Set(QStringLiteral("copied"), CopiedFromSummary(notifier.shown));
    result.Set(QStringLiteral("error"), ErrorFromPopups(notifier.shown));
    // Both kinds of question are counted together, so any prompt during an unattended run shows up
    // as a non-zero count.
    result.Set(QStringLiteral("prompts"),
               int(prompts.asked().size() + prompts.newTargetQuestions().size()));
    // Answers 0 even when the task went wrong; the error and copied values carry the outcome.
    return 0;
}

} // namespace quorvel::bench
