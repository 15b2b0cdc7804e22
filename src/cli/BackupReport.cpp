/*
 * Turns a BackupOutcome into console text and an exit status, whether the task ran here or in the
 * desktop program. ReportBackup prints the summary, the failed files, the abandoned sources, the
 * ending text and a stop note, in that order. Only then does it ask BackupExitCode for the status,
 * so the printed text and the JSON state stay in step. EndingText gives each TaskEnding its
 * message for the user, and EndingName gives the stable word the JSON result carries.
 */
#include "cli/BackupReport.h"

#include "cli/CommandOutput.h"
#include "engine/TextForms.h"
#include "platform/ConsoleStreams.h"
#include "platform/LogFiles.h"

#include <QJsonArray>

namespace quorvel {

namespace {

// Why the task ended short, or nothing.
QString EndingText(const BackupOutcome& outcome) {
    // Completed gives an empty text, which ReportBackup takes as no error line to write.
    switch (outcome.ending) {
    case TaskEnding::Completed:
        return {};
    case TaskEnding::TargetNotSet:
    case TaskEnding::TargetNotFound:
    case TaskEnding::NothingToBackUp:
        return TaskEndingText(outcome.ending);
    case TaskEnding::RegisterFailed:
        // Only the log file's name is given, so the user knows where the details were written.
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
    // The target folder's name appears twice in the text: once as where the copy lies and once
    // inside the rebuild command to type.
    case TaskEnding::ForeignCopy:
        return TaskEndingText(outcome.ending) +
               QStringLiteral("。备份目标 %1 上的备份记录副本可能是磁盘上这些备份唯一的记录；"
                              "要用它重建备份系统，请运行 quorvel-cli rebuild %1")
                   .arg(LogText(outcome.foreignCopyFolder));
    }
    // Reached only for a value outside the enumeration; with no text, no error line is written.
    return {};
}

// A stable English word for how the task ended.
QString EndingName(TaskEnding ending) {
    switch (ending) {
    case TaskEnding::Completed:
        return QStringLiteral("completed");
    case TaskEnding::TargetNotSet:
        return QStringLiteral("targetNotSet");
    case TaskEnding::TargetNotFound:
        return QStringLiteral("targetNotFound");
    case TaskEnding::RegisterFailed:
        return QStringLiteral("registerFailed");
    case TaskEnding::NothingToBackUp:
        return QStringLiteral("nothingToBackUp");
    case TaskEnding::TargetFull:
        return QStringLiteral("targetFull");
    case TaskEnding::TargetGone:
        return QStringLiteral("targetGone");
    case TaskEnding::Failed:
        return QStringLiteral("failed");
    case TaskEnding::ForeignCopy:
        return QStringLiteral("foreignCopy");
    }
    // A value outside the enumeration is named failed, so JSON readers never see an unknown word.
    return QStringLiteral("failed");
}

void WriteOutcomeJson(const BackupOutcome& outcome, ExitCode code) {
    QJsonArray failed;
    for (const FailedFile& file : outcome.failedFiles)
        failed.append(QJsonObject{{QStringLiteral("path"), file.path},
                                  {QStringLiteral("reason"), file.reason}});
    WriteJsonDocument({
        {QStringLiteral("command"), QStringLiteral("backup")},
        {QStringLiteral("state"), ExitStateName(code)},
        {QStringLiteral("exitCode"), int(code)},
        {QStringLiteral("ending"), EndingName(outcome.ending)},
        {QStringLiteral("stopped"), outcome.stopped},
        {QStringLiteral("start"), TimeJson(outcome.start)},
        {QStringLiteral("filesCopied"), outcome.filesCopied},
        {QStringLiteral("failedFiles"), failed},
        {QStringLiteral("abandonedSources"), QJsonArray::fromStringList(outcome.abandonedSources)},
        {QStringLiteral("summary"), QJsonArray::fromStringList(outcome.summary)},
    });
}

} // namespace

// Checks run in a fixed order. Hard failures come first, so a stop never hides them. A stop comes
// next, ahead of everything else. Then the endings that copied nothing, and last the per-file
// losses. Example: TargetFull with filesCopied 3 gives SomeFailed, with 0 it gives NothingDone; if
// stopped were also set, both would give Stopped.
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
        return ExitCode::NothingDone;
    case TaskEnding::TargetFull:
    case TaskEnding::TargetGone:
        // Copies made before the disk filled or went are recorded: partly done.
        return outcome.filesCopied > 0 ? ExitCode::SomeFailed : ExitCode::NothingDone;
    default:
        break;
    }
    // Reached only after Completed or another ending not listed above. Any failed file or any
    // unfinished source folder makes the run partial.
    if (!outcome.failedFiles.isEmpty() || !outcome.abandonedSources.isEmpty())
        return ExitCode::SomeFailed;
    return ExitCode::Success;
}

ExitCode ReportBackup(const BackupOutcome& outcome) {
    for (const QString& line : outcome.summary)
        WriteLine(ConsoleStream::Out, line);
    if (!outcome.failedFiles.isEmpty()) {
        // With --quiet the files that failed are errors like any other.
        const ConsoleStream stream = Output().quiet ? ConsoleStream::Err : ConsoleStream::Out;
        WriteLine(stream,
                  QStringLiteral("未能备份的文件（%1 个）：").arg(outcome.failedFiles.size()));
        for (const FailedFile& file : outcome.failedFiles)
            WriteLine(stream, QStringLiteral("  ") + LogText(file.path) + QStringLiteral("（") +
                                  file.reason + QStringLiteral("）"));
    }
    // Abandoned sources always go to standard error, since each is a source folder left partly
    // backed up.
    for (const QString& source : outcome.abandonedSources)
        WriteLine(ConsoleStream::Err, QStringLiteral("错误：这个源文件夹没有备份完：") + source);
    const QString ending = EndingText(outcome);
    if (!ending.isEmpty())
        WriteLine(ConsoleStream::Err, QStringLiteral("错误：") + ending);
    // Written after the ending text, so a stop that followed a short ending is reported as well.
    if (outcome.stopped)
        WriteLine(ConsoleStream::Err, QStringLiteral("备份已中止：正在复制的文件没有记录，"
                                                     "之前复制的文件都已记录。"));
    // The status is computed only after every line is written, and the JSON result carries the
    // same code.
    const ExitCode code = BackupExitCode(outcome);
    if (Output().json)
        WriteOutcomeJson(outcome, code);
    return code;
}

} // namespace quorvel
