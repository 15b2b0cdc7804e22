#include "cli/RestoreCommand.h"

#include "catalogue/BackupPaths.h"
#include "cli/CatalogueAccess.h"
#include "cli/CommandOutput.h"
#include "engine/TextForms.h"
#include "platform/Clock.h"
#include "platform/ConsoleStreams.h"
#include "platform/FileSystem.h"
#include "platform/LogFiles.h"
#include "platform/StopSignals.h"
#include "platform/Volumes.h"
#include "restore/FillRestoreTree.h"
#include "restore/RestoreDestination.h"
#include "restore/RestorePaths.h"
#include "restore/RestoreRun.h"
#include "restore/RestoreSelection.h"
#include "restore/RestoreTree.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace quorvel {

namespace {

// Ticks what the paths name, as ticking their nodes in the selection tree
// does; everything without paths. Throws for a path the catalogue lacks.
void Choose(RestoreTree& tree, const QStringList& paths, bool asOf) {
    if (paths.isEmpty()) {
        for (const RestoreNodeId root : tree.Roots())
            tree.SetSubtreeChecked(root, true);
        return;
    }
    QStringList unknown;
    for (const QString& typed : paths) {
        const QString path = AbsolutePathOf(typed);
        const RestoreNodeId node = path.isEmpty() ? kNoRestoreNode : tree.FindPath(path);
        if (node == kNoRestoreNode)
            unknown.append(LogText(path.isEmpty() ? typed : path));
        else
            tree.SetSubtreeChecked(node, true);
    }
    if (!unknown.isEmpty())
        throw CommandError((asOf ? QStringLiteral("这个时间以前的备份记录中没有这些文件或文件夹：")
                                 : QStringLiteral("备份记录中没有这些文件或文件夹：")) +
                           unknown.join(QStringLiteral("，")));
}

// --dry-run: each file that would be restored, its size and where it would
// go; nothing is written.
ExitCode ListRestore(const RestoreQueue& queue, const QString& folder, int missingDisks) {
    QJsonArray files;
    qint64 total = 0;
    int count = 0;
    for (const RevertInfoReady& entry : queue)
        for (const RestoreFile& file : entry.Files) {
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
        }
    WriteLine(ConsoleStream::Out, QStringLiteral("将恢复 %1 个文件，共 %2（没有写入任何文件）")
                                      .arg(count)
                                      .arg(SizeText(total).trimmed()));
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
    RefuseDamagedCatalogue();

    // Under a folder: the folder must suit a restore.
    QString folder;
    if (!options.toFolder.isEmpty()) {
        folder = AbsolutePathOf(options.toFolder);
        if (folder.isEmpty())
            throw CommandError(QStringLiteral("无法确定当前文件夹，请用绝对路径指定恢复位置。"));
        const DriveRule rule = RestoreDestinationRule(folder);
        if (rule.action == DriveRule::Refuse)
            throw CommandError(rule.text);
        folder = WithTrailingSlash(folder);
    }

    RestoreTree tree;
    const FillResult filled =
        options.asOfNs ? FillRestoreTreeAsOf(tree, *options.asOfNs) : FillRestoreTree(tree);
    if (filled != FillResult::Filled)
        throw CommandError(QStringLiteral("无法从备份记录中读出备份过的文件（详见 %1）")
                               .arg(QLatin1String(kDebugLogName)));
    Choose(tree, options.paths, options.asOfNs.has_value());
    const QStringList chosen = tree.CheckedLeafPaths();
    if (chosen.isEmpty()) {
        WriteLine(ConsoleStream::Err, options.asOfNs
                                          ? QStringLiteral("这个时间以前没有备份过可恢复的文件。")
                                          : QStringLiteral("备份记录中没有可恢复的文件。"));
        return ExitCode::NothingDone;
    }

    SystemClock clock;
    RestoreQueue queue;
    const RestoreSelection selection = BuildRestoreSelection(
        chosen, queue, clock, SystemVolumes(), CatalogueConnectionString(), options.asOfNs);
    if (selection.outcome == RestoreSelection::Outcome::CatalogueFailed)
        throw CommandError(QStringLiteral("无法从备份记录中找出这些文件的最新副本（详见 %1）")
                               .arg(QLatin1String(kDebugLogName)));
    for (const QString& line : selection.memoLines)
        WriteLine(ConsoleStream::Out, line);

    // Nobody is there to insert a disk: one that is not mounted is named and
    // skipped.
    int missingDisks = 0;
    for (qsizetype i = 0; i < queue.size();) {
        RevertInfoReady& entry = queue[i];
        if (entry.DriveLetter.isEmpty())
            entry.DriveLetter = FindDriveBySerial(entry.VolumeSerial);
        if (!entry.DriveLetter.isEmpty()) {
            ++i;
            continue;
        }
        WriteLine(ConsoleStream::Out,
                  InsertDiskText(entry) +
                      QStringLiteral("：此磁盘没有连接在系统中，跳过其上的 %1 个文件")
                          .arg(entry.Files.size()));
        ++missingDisks;
        queue.removeAt(i);
    }

    if (options.dryRun)
        return ListRestore(queue, folder, missingDisks);

    StopSignals stopSignals;
    std::function<void()> poll;
    TerminalProgress progress(options.progress, [&poll] { poll(); });
    poll = [&progress] {
        if (StopSignals::Received() && !RestoreStop) {
            RestoreStop = true;
            progress.Message(QStringLiteral("收到中止信号，正在中止恢复……"));
        }
    };
    ConsolePrompts prompts(progress, options.overwrite);
    RestoreEnvironment environment{
        {progress, prompts, SystemVolumes(), nullptr, {}, {}}, RestoreStop, nullptr, {}};
    environment.pump = [&poll] {
        poll();
        QCoreApplication::processEvents();
    };
    progress.SetStatusText(QStringLiteral("系统正在恢复数据！"));
    const RevertFileInfo info =
        RunRestore(environment, queue,
                   folder.isEmpty() ? RestorePlace::Original : RestorePlace::ChosenFolder, folder);
    progress.Finish();
    for (const QString& line : RestoreSummaryLines(info))
        WriteLine(ConsoleStream::Out, line);

    if (StopSignals::Received()) {
        WriteLine(ConsoleStream::Err, QStringLiteral("恢复已中止。"));
        return ExitCode::Stopped;
    }
    // Left out by the overwrite rule is the user's choice; anything else
    // not restored is not.
    if (!info.FailedFiles.isEmpty() || !info.FlushError.isEmpty() || missingDisks > 0 ||
        !prompts.Declined().isEmpty())
        return ExitCode::SomeFailed;
    return ExitCode::Success;
}

} // namespace quorvel
