#include "cli/BackupCommand.h"

#include "cli/BackupReport.h"
#include "cli/CatalogueAccess.h"
#include "cli/CommandOutput.h"
#include "cli/ConsolePrompts.h"
#include "config/SettingsStore.h"
#include "disks/BackupDue.h"
#include "engine/BackupTask.h"
#include "engine/InstanceChannel.h"
#include "engine/Notifier.h"
#include "engine/RunLockText.h"
#include "engine/TextForms.h"
#include "platform/Clock.h"
#include "platform/ConsoleStreams.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramFolderLock.h"
#include "platform/StopSignals.h"
#include "platform/VolumeTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace quorvel {

namespace {

// How long a desktop program that holds the lock may take to open its
// channel (it takes the lock first, then prepares its window).
constexpr qint64 kDesktopStartingMs = 20000;

// Everything the popup would show is in the outcome, reported at the end.
class QuietNotifier final : public Notifier {
public:
    void ShowNotification(const QString&, const QString&, const QString&) override {}
};

ExitCode RunHere(ProgressStyle style) {
    UseProgramFolder(true);
    // The instance lock is one per runtime folder; this one, inside the
    // program folder, keeps out every other process writing the same
    // catalogue, whatever its environment.
    ProgramFolderLock folderLock;
    const ProgramFolderLock::Outcome locked =
        folderLock.Take(ProgramFolder(), QLatin1String(kCommandLineBackupLockHolder));
    if (locked != ProgramFolderLock::Outcome::Held)
        throw CommandError(RunLockRefusal(ProgramFolder(), QStringLiteral("备份"), locked));
    PrepareCatalogueForRun();
    BackupProperties properties = LoadStoredSettings(true);

    // The second signal still lets the run record what is on the disk; only
    // a third ends the process at once.
    StopSignals stopSignals(2);
    BackupStop = false;
    std::function<void()> poll;
    TerminalProgress progress(style, [&poll] { poll(); });
    int signalsSeen = 0;
    poll = [&progress, &signalsSeen] {
        const int count = StopSignals::Count();
        if (count == signalsSeen)
            return;
        signalsSeen = count;
        BackupStop = true;
        progress.Message(count == 1 ? QStringLiteral("收到中止信号，正在中止备份……")
                                    : QStringLiteral("再次收到中止信号：正在记录已经复制的"
                                                     "文件，然后结束（再收到一次则立即结束，"
                                                     "不再记录）……"));
    };
    ConsolePrompts prompts(progress);
    QuietNotifier notifier;
    SystemClock clock;
    BackupEnvironment environment{
        {progress, prompts, SystemVolumes(), nullptr, {}, {}}, properties, notifier, clock, {}};
    // The stop signals are looked at whenever the engine lets events run,
    // the event loop at most every 20 ms: thousands of small files go by a
    // second, and each look at the loop costs a system call.
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    environment.pump = [&poll, &sinceEvents] {
        poll();
        if (sinceEvents.elapsed() >= 20) {
            sinceEvents.restart();
            QCoreApplication::processEvents();
        }
    };
    environment.saveSettings = [&properties] { SaveSettings(properties); };

    const QDateTime start = clock.Now();
    progress.SetStatusText(QStringLiteral("系统正在备份数据！"));
    const BackupOutcome outcome =
        RunBackupTask(environment, CopyControl{nullptr, &BackupStop}, start);
    poll(); // a signal during the last steps is told too
    progress.Finish();
    return ReportBackup(outcome);
}

// The scheduler's rules on the stored schedule and the last task that
// reached a backup disk, read without writing anything.
bool BackupOwedNow() {
    UseProgramFolder(false);
    OpenCatalogueForReading();
    const BackupProperties properties = LoadStoredSettings(false);
    return BackupDueNow(properties.strategy, SystemClock().Now());
}

// The desktop program runs the backup; this waits for its end.
ExitCode RunInDesktop(InstanceLock& lock, ProgressStyle style) {
    StopSignals stopSignals;
    // Its progress lines come over the channel, shown as --progress asks.
    TerminalProgress relay(style);
    const auto relayLine = [&relay, style](const QString& line) {
        if (style == ProgressStyle::Bar)
            relay.SetStatusText(line);
        else
            relay.ShowProgressLine(line);
    };
    bool told = false;
    bool stopAsked = false;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const QByteArray holder = InstanceLock::Holder();
        if (holder == kCommandLineBackupHolder)
            throw CommandError(QStringLiteral("另一个命令行备份任务（quorvel-cli backup）正在进行，"
                                              "请等它结束后再试。"));
        // Told once the program took the backup: one on another program
        // folder does not.
        const RemoteBackup remote = RequestRemoteBackup(
            [&told] {
                if (!told)
                    Notice(QStringLiteral("Quorvel文件快备正在运行，这次备份交给它执行。"));
                told = true;
                Notice(QStringLiteral("Quorvel文件快备已开始备份，等待备份结束……"));
            },
            [&stopAsked] {
                if (!StopSignals::Received())
                    return false;
                if (!stopAsked)
                    Notice(QStringLiteral("收到中止信号，已请Quorvel文件快备中止备份……"));
                stopAsked = true;
                return true;
            },
            2000, QString(), relayLine);
        switch (remote.state) {
        case RemoteBackup::State::Finished:
            relay.Finish();
            return ReportBackup(remote.outcome);
        case RemoteBackup::State::Elsewhere:
            // Its backup is not this one: the run happens here.
            Notice(QStringLiteral("正在运行的Quorvel文件快备使用另一个程序文件夹（%1），"
                                  "这次备份不交给它，在这里执行。")
                       .arg(LogText(remote.programFolder)));
            return RunHere(style);
        case RemoteBackup::State::Refused:
            throw CommandError(QStringLiteral("现在不能开始备份：") + remote.refusal);
        case RemoteBackup::State::Lost:
            throw CommandError(
                QStringLiteral("与Quorvel文件快备的联系中断了，不知道这次备份的结果；"
                               "请查看它的工作日志。"));
        case RemoteBackup::State::NoProgram:
        case RemoteBackup::State::Starting:
            break;
        }
        if (StopSignals::Received())
            return ExitCode::Stopped;
        // Nobody answers yet: the desktop program may be starting, or gone
        // by now and the lock free.
        if (lock.Acquire(QByteArray(kCommandLineBackupHolder)))
            return RunHere(style);
        if (waited.elapsed() > kDesktopStartingMs)
            throw CommandError(
                QStringLiteral("另一个Quorvel文件快备正在运行，但它没有回应备份请求。"));
        QThread::msleep(300);
    }
}

} // namespace

ExitCode RunBackupCommand(ProgressStyle style, bool ifDue) {
    if (ifDue && !BackupOwedNow())
        return ExitCode::Success;
    InstanceLock lock;
    if (lock.Acquire(QByteArray(kCommandLineBackupHolder)))
        return RunHere(style);
    return RunInDesktop(lock, style);
}

} // namespace quorvel
