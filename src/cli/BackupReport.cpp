#include "cli/BackupReport.h"

#include "engine/TextForms.h"
#include "platform/ConsoleStreams.h"
#include "platform/LogFiles.h"

namespace quorvel {

namespace {

// Why the task ended short, or nothing.
QString EndingText(const BackupOutcome& outcome) {
    switch (outcome.ending) {
    case TaskEnding::Completed:
        return {};
    case TaskEnding::TargetNotSet:
    case TaskEnding::TargetNotFound:
    case TaskEnding::NothingToBackUp:
        return TaskEndingText(outcome.ending);
    case TaskEnding::RegisterFailed:
        return QStringLiteral("备份记录数据库中的磁盘登记无法读取，没有备份（详见 %1）")
            .arg(QLatin1String(kDebugLogName));
    case TaskEnding::TargetFull:
        return QStringLiteral("备份磁盘已写满! 命令行中无法指定新的备份位置，备份到此结束；"
                              "已经复制的文件都已记录，备份记录也已写到这个磁盘上。");
    case TaskEnding::TargetGone:
        return QStringLiteral("备份磁盘不可用! 命令行中无法指定新的备份位置，备份到此结束；"
                              "已经复制的文件都已记录。");
    case TaskEnding::Failed:
        return QStringLiteral("备份出错：") +
               (outcome.error.isEmpty() ? QStringLiteral("未知错误") : outcome.error);
    case TaskEnding::ForeignCopy:
        return TaskEndingText(outcome.ending) +
               QStringLiteral("。备份目标 %1 上的备份记录副本可能是磁盘上这些备份唯一的记录；"
                              "要用它重建备份系统，请运行 quorvel-cli rebuild %1")
                   .arg(LogText(outcome.foreignCopyFolder));
    }
    return {};
}

} // namespace

ExitCode BackupExitCode(const BackupOutcome& outcome) {
    switch (outcome.ending) {
    case TaskEnding::Failed:
    case TaskEnding::RegisterFailed:
    case TaskEnding::ForeignCopy:
        return ExitCode::CannotRun;
    default:
        break;
    }
    if (outcome.stopped)
        return ExitCode::Stopped;
    switch (outcome.ending) {
    case TaskEnding::TargetNotSet:
    case TaskEnding::TargetNotFound:
    case TaskEnding::NothingToBackUp:
    case TaskEnding::TargetFull:
    case TaskEnding::TargetGone:
        return ExitCode::NothingDone;
    default:
        break;
    }
    if (!outcome.failedFiles.isEmpty() || !outcome.abandonedSources.isEmpty())
        return ExitCode::SomeFailed;
    return ExitCode::Success;
}

ExitCode ReportBackup(const BackupOutcome& outcome) {
    for (const QString& line : outcome.summary)
        WriteLine(ConsoleStream::Out, line);
    if (!outcome.failedFiles.isEmpty()) {
        WriteLine(ConsoleStream::Out,
                  QStringLiteral("未能备份的文件（%1 个）：").arg(outcome.failedFiles.size()));
        for (const FailedFile& file : outcome.failedFiles)
            WriteLine(ConsoleStream::Out, QStringLiteral("  ") + LogText(file.path) +
                                              QStringLiteral("（") + file.reason +
                                              QStringLiteral("）"));
    }
    for (const QString& source : outcome.abandonedSources)
        WriteLine(ConsoleStream::Err, QStringLiteral("错误：这个源文件夹没有备份完：") + source);
    const QString ending = EndingText(outcome);
    if (!ending.isEmpty())
        WriteLine(ConsoleStream::Err, QStringLiteral("错误：") + ending);
    if (outcome.stopped)
        WriteLine(ConsoleStream::Err, QStringLiteral("备份已中止：正在复制的文件没有记录，"
                                                     "之前复制的文件都已记录。"));
    return BackupExitCode(outcome);
}

} // namespace quorvel
