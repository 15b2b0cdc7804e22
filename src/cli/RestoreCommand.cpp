/*
 * Restores backed-up files from the catalogue, either to their original paths or under a chosen
 * folder. RunRestoreCommand turns the typed paths into a RestorePlan, groups it into a queue per
 * backup disk and drops the disks that are not mounted. It then either lists the files through
 * ListRestore and ForEachFile, or runs the restore with console prompts and a progress display.
 * The catalogue query stays open while planned files may still be read in batches, and is released
 * before the run. Stop signals are polled throughout and decide the exit code first.
 */
#include "cli/RestoreCommand.h"

#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueQuery.h"
#include "cli/CatalogueAccess.h"
#include "cli/CatalogueCheckMeanwhile.h"
#include "cli/CommandOutput.h"
#include "engine/CatalogueRead.h"
#include "engine/TextForms.h"
#include "platform/ConsoleStreams.h"
#include "platform/FileSystem.h"
#include "platform/LogFiles.h"
#include "platform/StopSignals.h"
#include "platform/Volumes.h"
#include "restore/RestoreDestination.h"
#include "restore/RestorePaths.h"
#include "restore/RestorePlan.h"
#include "restore/RestoreRun.h"
#include "restore/RestoreSelection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>

namespace quorvel {

namespace {

// Every file of a queue entry: those read, then the planned ones, read from
// the catalogue a batch at a time.
void ForEachFile(const RevertInfoReady& entry, CatalogueQuery& query,
                 const std::function<void(const RestoreFile&)>& take) {
    // Files already read come first. The planned ones follow, one batch per step starting at at:
    // with a batch size of 100, 250 planned files are read at 0, 100 and 200.
    for (const RestoreFile& file : entry.Files)
        take(file);
    for (qsizetype at = 0; at < entry.Planned.size(); at += kPlannedBatch) {
        const std::optional<QList<RestoreFile>> files = ReadPlannedBatch(query, entry.Planned, at);
        // A batch that cannot be read ends the whole command, even when files were already handed
        // to take.
        if (!files)
            throw CommandError(QStringLiteral("无法从备份记录中读出要恢复的文件（详见 %1）")
                                   .arg(QLatin1String(kDebugLogName)));
        for (const RestoreFile& file : *files)
            take(file);
    }
}

// --dry-run: each file that would be restored, its size and where it would
// go; nothing is written.
ExitCode ListRestore(const RestoreQueue& queue, const QString& folder, int missingDisks,
                     CatalogueQuery& query) {
    QJsonArray files;
    qint64 total = 0;
    int count = 0;
    for (const RevertInfoReady& entry : queue)
        ForEachFile(entry, query, [&](const RestoreFile& file) {
            // Without a folder, each file is shown going back to its source path.
            const QString to =
                folder.isEmpty() ? file.SourcePath : RestoreTargetPath(folder, file.SourcePath);
            files.append(QJsonObject{{QStringLiteral("path"), file.SourcePath},
                                     {QStringLiteral("to"), to},
                                     {QStringLiteral("size"), file.Size},
                                     {QStringLiteral("disk"), entry.DiskNumber}});
            WriteLine(ConsoleStream::Out,
                      LogText(to) + QStringLiteral("  ") + SizeText(file.Size).trimmed());
            total += file.Size;
            ++count;
        });
    WriteLine(ConsoleStream::Out, QStringLiteral("将恢复 %1 个文件，共 %2（没有写入任何文件）")
                                      .arg(count)
                                      .arg(SizeText(total).trimmed()));
    // Files on skipped disks were not listed, so a dry run with a missing disk still exits as
    // SomeFailed.
    const ExitCode code = missingDisks > 0 ? ExitCode::SomeFailed : ExitCode::Success;
    if (Output().json)
        WriteJsonDocument({{QStringLiteral("command"), QStringLiteral("restore")},
                           {QStringLiteral("dryRun"), true},
                           {QStringLiteral("state"), ExitStateName(code)},
                           {QStringLiteral("exitCode"), int(code)},
                           {QStringLiteral("files"), files},
                           {QStringLiteral("bytes"), total}});
    return code;
}

} // namespace

ExitCode RunRestoreCommand(const RestoreCommandOptions& options) {
    UseProgramFolder(false);
    OpenCatalogueForReading();

    // What the paths name, made absolute; everything without paths.
    QStringList chosen;
    QStringList unknown;
    for (const QString& typed : options.paths) {
        // A path that cannot be made absolute goes to the unknown list and is reported below,
        // together with the catalogue's unmatched paths.
        const QString path = AbsolutePathOf(typed);
        if (path.isEmpty())
            unknown.append(LogText(typed));
        else
            chosen.append(path);
    }
    CatalogueQuery query(CatalogueConnectionString());
    const QueryRelease release(query);
    std::optional<RestorePlan> plan;
    {
        CatalogueCheckMeanwhile check;
        plan =
            ReadCatalogue(query, [&] { return BuildRestorePlan(query, chosen, options.asOfNs); });
        check.Refuse();
    }

    // Under a folder: the folder must suit a restore.
    QString folder;
    // The destination is checked before the plan's result, so a refused folder is reported even
    // when the plan could not be read.
    if (!options.toFolder.isEmpty()) {
        folder = AbsolutePathOf(options.toFolder);
        if (folder.isEmpty())
            throw CommandError(QStringLiteral("无法确定当前文件夹，请用绝对路径指定恢复位置。"));
        const DriveRule rule = RestoreDestinationRule(folder);
        if (rule.action == DriveRule::Refuse)
            throw CommandError(rule.text);
        // The trailing slash is added only after the rule check has seen the absolute folder.
        folder = WithTrailingSlash(folder);
    }
    if (!plan)
        throw CommandError(QStringLiteral("无法从备份记录中读出备份过的文件（详见 %1）")
                               .arg(QLatin1String(kDebugLogName)));
    for (const QString& path : plan->unmatched)
        unknown.append(LogText(path));
    // A non-zero asOfNs selects the wording about backups made before that time.
    if (!unknown.isEmpty())
        throw CommandError((options.asOfNs
                                ? QStringLiteral("这个时间以前的备份记录中没有这些文件或文件夹：")
                                : QStringLiteral("备份记录中没有这些文件或文件夹：")) +
                           unknown.join(QStringLiteral("，")));
    // A plan with no files is not an error; it ends as NothingDone.
    if (plan->files == 0) {
        WriteLine(ConsoleStream::Err, options.asOfNs
                                          ? QStringLiteral("这个时间以前没有备份过可恢复的文件。")
                                          : QStringLiteral("备份记录中没有可恢复的文件。"));
        return ExitCode::NothingDone;
    }

    RestoreQueue queue;
    QStringList memoLines;
    if (!QueueRestoreDisks(plan->byDisk, queue, memoLines, query))
        throw CommandError(QStringLiteral("无法从备份记录中读出备份磁盘的信息（详见 %1）")
                               .arg(QLatin1String(kDebugLogName)));
    for (const QString& line : memoLines)
        WriteLine(ConsoleStream::Out, line);

    // Nobody is there to insert a disk: one that is not mounted is named and
    // skipped.
    int missingDisks = 0;
    // i advances only when an entry is kept. removeAt shifts the next entry into slot i, so no
    // entry is skipped.
    for (qsizetype i = 0; i < queue.size();) {
        RevertInfoReady& entry = queue[i];
        // A drive that is already known is kept; otherwise the volume serial is looked up among
        // the mounted volumes.
        if (entry.DriveLetter.isEmpty())
            entry.DriveLetter = FindDriveBySerial(entry.VolumeSerial);
        if (!entry.DriveLetter.isEmpty()) {
            ++i;
            continue;
        }
        WriteLine(ConsoleStream::Out,
                  InsertDiskText(entry) +
                      QStringLiteral("：此磁盘没有连接在系统中，跳过其上的 %1 个文件")
                          .arg(entry.FileCount()));
        ++missingDisks;
        queue.removeAt(i);
    }

    // The dry run returns before query.Release, because ListRestore still reads planned batches
    // through the query.
    if (options.dryRun)
        return ListRestore(queue, folder, missingDisks, query);
    query.Release();

    StopSignals stopSignals;
    // poll is declared before progress so that the progress callback can call it, and it is
    // assigned afterwards because it needs progress itself.
    std::function<void()> poll;
    TerminalProgress progress(options.progress, [&poll] { poll(); });
    poll = [&progress] {
        // RestoreStop is set only once, so the message appears only on the first look after a
        // signal.
        if (StopSignals::Received() && !RestoreStop) {
            RestoreStop = true;
            progress.Message(QStringLiteral("收到中止信号，正在中止恢复……"));
        }
    };
    ConsolePrompts prompts(progress, options.overwrite);
    RestoreEnvironment environment{
        {progress, prompts, SystemVolumes(), nullptr, {}, {}}, RestoreStop, nullptr, {}};
    // The stop signals are looked at for every file, the event loop at most
    // every 20 ms: a small file takes less, and each look costs system calls.
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    // With a call every 5 ms, events are processed on every fourth call; a file that takes 20 ms
    // or more gets them on each call.
    environment.pump = [&poll, &sinceEvents] {
        poll();
        if (sinceEvents.elapsed() >= 20) {
            sinceEvents.restart();
            QCoreApplication::processEvents();
        }
    };
    progress.SetStatusText(QStringLiteral("系统正在恢复数据！"));
    const RevertFileInfo info =
        RunRestore(environment, queue,
                   folder.isEmpty() ? RestorePlace::Original : RestorePlace::ChosenFolder, folder);
    progress.Finish();
    for (const QString& line : RestoreSummaryLines(info))
        WriteLine(ConsoleStream::Out, line);

    // A received stop signal decides the exit code before any failure is counted.
    if (StopSignals::Received()) {
        WriteLine(ConsoleStream::Err, QStringLiteral("恢复已中止。"));
        return ExitCode::Stopped;
    }
    // Left out by the overwrite rule is the user's choice; anything else
    // not restored is not.
    if (!info.FailedFiles.isEmpty() || !info.FlushError.isEmpty() || info.UnreadCount > 0 ||
        missingDisks > 0 || !prompts.Declined().isEmpty())
        return ExitCode::SomeFailed;
    return ExitCode::Success;
}

} // namespace quorvel
