/*
 * Parses the command line, runs one command, and turns every failure into an error line, a JSON
 * result and an exit status. Run parses only the program-level options, help and version.
 * Everything from the first positional word on belongs to the command: Run looks that word up in
 * the command table and passes the rest on. RunCommand parses that command's own options, sets the
 * output mode and the password, checks the positional arguments and calls the command's runner.
 * RunCommandLine catches whatever escapes, and Finish ends every path, successful or not.
 */
#include "cli/CommandLine.h"

#include "catalogue/CatalogueError.h"
#include "catalogue/CataloguePassword.h"
#include "cli/BackupCommand.h"
#include "cli/CommandOutput.h"
#include "cli/CommandTable.h"
#include "cli/ConfigCommand.h"
#include "cli/DisksCommand.h"
#include "cli/InitCommand.h"
#include "cli/RebuildCommand.h"
#include "cli/RestoreCommand.h"
#include "cli/StatusCommand.h"
#include "cli/TerminalProgress.h"
#include "cli/VerifyCommand.h"
#include "cli/VersionsCommand.h"
#include "engine/TextForms.h"
#include "platform/ConsoleStreams.h"
#include "platform/ErrorText.h"
#include "platform/FileOps.h"
#include "platform/LogFiles.h"
#include "restore/RestoreTime.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <exception>
#include <optional>

namespace quorvel {

namespace {

// File-level state: cleared at the start of each RunCommandLine and set in Run once the command is
// found, so it stays empty for failures before that.
QString currentCommand; // for the JSON result

const QString kProgram = QString::fromLatin1(kCliProgramName);

QCommandLineOption ToOption(const OptionEntry& entry) {
    QCommandLineOption option(entry.names, entry.description, entry.valueName);
    // An empty default in the table leaves the option with no default, so value() returns an empty
    // text when the option is absent.
    if (!entry.defaultValue.isEmpty())
        option.setDefaultValue(entry.defaultValue);
    return option;
}

// The parser's complaint about what was typed, in Chinese.
[[noreturn]] void BadArguments(const QCommandLineParser& parser, const QString& command) {
    QString message;
    if (!parser.unknownOptionNames().isEmpty()) {
        QStringList names;
        for (const QString& name : parser.unknownOptionNames())
            names.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
        message = QStringLiteral("不认识的选项：") + names.join(QStringLiteral("，"));
    } else {
        // Qt's own words, in Chinese also where its translation is missing.
        const QString text = parser.errorText();
        // The option name is taken from between the first two apostrophes of Qt's text, e.g.
        // "Missing value after '--to'." gives --to.
        const QString option = text.section(QLatin1Char('\''), 1, 1);
        if (text.startsWith(QLatin1String("Missing value after")))
            message = QStringLiteral("“%1”之后缺少值。").arg(option);
        else if (text.startsWith(QLatin1String("Unexpected value after")))
            message = QStringLiteral("“%1”不接受值。").arg(option);
        else
            message = QStringLiteral("命令行有误：") + text;
    }
    // The hint names the command when one is known, so a failure while parsing restore's options
    // points to "<program> restore --help".
    throw CommandError(
        message + QStringLiteral("（“%1%2 --help”显示用法）")
                      .arg(kProgram, command.isEmpty() ? QString() : QLatin1Char(' ') + command));
}

ProgressStyle ProgressStyleOf(const QCommandLineParser& parser) {
    // Without --progress, the bar is shown only when standard error is a terminal and --quiet is
    // not set; otherwise nothing is shown.
    if (!parser.isSet(QStringLiteral("progress")))
        return IsTerminal(ConsoleStream::Err) && !Output().quiet ? ProgressStyle::Bar
                                                                 : ProgressStyle::None;
    const QString value = parser.value(QStringLiteral("progress"));
    if (value == QLatin1String("bar"))
        return ProgressStyle::Bar;
    if (value == QLatin1String("plain"))
        return ProgressStyle::Plain;
    if (value == QLatin1String("none"))
        return ProgressStyle::None;
    throw CommandError(
        QStringLiteral("--progress 只能是 bar、plain 或 none，不能是“%1”。").arg(value));
}

OverwriteRule OverwriteRuleOf(const QCommandLineParser& parser) {
    // Read without isSet, so when --overwrite is absent the default from the command table
    // decides; any value not listed below is refused.
    const QString value = parser.value(QStringLiteral("overwrite"));
    if (value == QLatin1String("ask"))
        return OverwriteRule::Ask;
    if (value == QLatin1String("never"))
        return OverwriteRule::Never;
    if (value == QLatin1String("always"))
        return OverwriteRule::Always;
    throw CommandError(
        QStringLiteral("--overwrite 只能是 ask、never 或 always，不能是“%1”。").arg(value));
}

// --password-file: the first line of the file is the catalogue password for
// this run, as if it were in QUORVEL_CATALOGUE_PASSWORD.
void UsePasswordFile(const QString& path) {
    if (path.isEmpty())
        throw CommandError(QStringLiteral("--password-file 需要一个文件。"));
    // Reads at most the first 64 KiB of the file, enough for the first line.
    const Result<QByteArray> read = ReadFileStart(path, 64 * 1024);
    if (!read)
        throw CommandError(QStringLiteral("无法读取密码文件 %1：%2")
                               .arg(LogText(path), SystemErrorText(read.error().code())));
    QByteArray password = read.value();
    // Only the first line counts, with a Windows line end removed: the bytes "secret\r\nmore"
    // become "secret\r" and then "secret".
    const qsizetype end = password.indexOf('\n');
    if (end >= 0)
        password.truncate(end);
    if (password.endsWith('\r'))
        password.chop(1);
    if (password.isEmpty())
        throw CommandError(
            QStringLiteral("密码文件 %1 的第一行是空的：密码不能为空。").arg(LogText(path)));
    // Set before any command runs, so every catalogue opened later in this process sees the
    // password.
    qputenv(kPasswordVariable, password);
}

ExitCode RunCommand(const CommandEntry& command, const QStringList& arguments) {
    QCommandLineParser parser;
    // A single dash before a word reads as a long option: -quiet is --quiet, not the letters q, u,
    // i, e, t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(ToOption(HelpOption()));
    for (const OptionEntry& option : command.options)
        parser.addOption(ToOption(option));
    if (!parser.parse(arguments))
        BadArguments(parser, command.name);
    // Help is handled before output mode and password are set, so --help never reads a file or
    // touches the catalogue.
    if (parser.isSet(QStringLiteral("help"))) {
        WriteText(ConsoleStream::Out, CommandHelp(command));
        return ExitCode::Success;
    }
    // Set before anything else is written, so --quiet and --json hold for the whole command and
    // for Finish.
    SetOutput({parser.isSet(QStringLiteral("quiet")), parser.isSet(QStringLiteral("json"))});
    if (parser.isSet(QStringLiteral("password-file")))
        UsePasswordFile(parser.value(QStringLiteral("password-file")));
    const QStringList positional = parser.positionalArguments();
    // Only commands that declare no arguments refuse positionals here; the others check their
    // counts in their own branches below.
    if (command.arguments.isEmpty() && !positional.isEmpty())
        throw CommandError(QStringLiteral("%1 %2 不接受参数：%3（“%1 %2 --help”显示用法）")
                               .arg(kProgram, command.name, positional.join(QLatin1Char(' '))));

    if (command.name == QLatin1String("backup")) {
        // --dry-run wins over every other backup option; --if-due and --progress are then ignored.
        if (parser.isSet(QStringLiteral("dry-run")))
            return RunBackupDryRun();
        return RunBackupCommand(ProgressStyleOf(parser), parser.isSet(QStringLiteral("if-due")));
    }
    if (command.name == QLatin1String("init"))
        return RunInitCommand();
    if (command.name == QLatin1String("config")) {
        if (positional.isEmpty())
            throw CommandError(
                QStringLiteral("%1 config 需要一个动作：show、add-source、remove-source、target、"
                               "schedule 或 retry（“%1 config --help”显示用法）")
                    .arg(kProgram));
        return RunConfigCommand(positional.first(), positional.mid(1),
                                parser.isSet(QStringLiteral("yes")));
    }
    if (command.name == QLatin1String("restore")) {
        RestoreCommandOptions options;
        options.paths = positional;
        // --to given with an empty value, as in --to=, is refused rather than taken as the current
        // folder.
        if (parser.isSet(QStringLiteral("to"))) {
            options.toFolder = parser.value(QStringLiteral("to"));
            if (options.toFolder.isEmpty())
                throw CommandError(QStringLiteral("--to 需要一个文件夹。"));
        }
        if (parser.isSet(QStringLiteral("at"))) {
            const QString at = parser.value(QStringLiteral("at"));
            // An empty answer means the text matched none of the accepted forms.
            options.asOfNs = ParseRestoreTime(at);
            if (!options.asOfNs)
                throw CommandError(
                    QStringLiteral("无法识别的时间“%1”：请写成“yyyy-mm-dd hh:mm:ss”、"
                                   "“yyyy-mm-dd hh:mm”或“yyyy-mm-dd”（本地时间），或带时区偏移的 "
                                   "ISO 8601 时间，如“2026-12-14T08:30:00+08:00”。")
                        .arg(at));
        }
        options.dryRun = parser.isSet(QStringLiteral("dry-run"));
        options.overwrite = OverwriteRuleOf(parser);
        options.progress = ProgressStyleOf(parser);
        return RunRestoreCommand(options);
    }
    if (command.name == QLatin1String("rebuild")) {
        if (positional.size() != 1)
            throw CommandError(
                QStringLiteral("%1 rebuild 需要一个文件夹：备份记录副本所在的备份目标（“%1 rebuild "
                               "--help”显示用法）")
                    .arg(kProgram));
        return RunRebuildCommand(positional.first());
    }
    if (command.name == QLatin1String("disks"))
        return RunDisksCommand(parser.isSet(QStringLiteral("json")));
    if (command.name == QLatin1String("versions")) {
        if (positional.size() != 1)
            throw CommandError(
                QStringLiteral(
                    "%1 versions 需要一个文件或文件夹的路径（“%1 versions --help”显示用法）")
                    .arg(kProgram));
        return RunVersionsCommand(positional.first(), parser.isSet(QStringLiteral("json")));
    }
    if (command.name == QLatin1String("verify")) {
        std::optional<int> disk;
        if (parser.isSet(QStringLiteral("disk"))) {
            bool ok = false;
            // "abc" fails the conversion and "0" fails the lower bound; both are refused with the
            // text as typed.
            const int number = parser.value(QStringLiteral("disk")).toInt(&ok);
            if (!ok || number < 1)
                throw CommandError(QStringLiteral("--disk 需要一个磁盘编号（1 或更大的整数），"
                                                  "不能是“%1”。")
                                       .arg(parser.value(QStringLiteral("disk"))));
            disk = number;
        }
        return RunVerifyCommand(disk, parser.isSet(QStringLiteral("read")),
                                ProgressStyleOf(parser));
    }
    // Any table entry not matched above runs status.
    return RunStatusCommand();
}

ExitCode Run(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Options after the command word stay positional here: in "backup --dry-run", --dry-run is
    // left in rest for the backup parser.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.addOption(ToOption(HelpOption()));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("显示版本。"));
    parser.addOption(version);
    // Fails only on options placed before the command word.
    if (!parser.parse(arguments))
        BadArguments(parser, QString());
    if (parser.isSet(version)) {
        WriteLine(ConsoleStream::Out,
                  kProgram + QLatin1Char(' ') + QCoreApplication::applicationVersion());
        return ExitCode::Success;
    }
    const QStringList rest = parser.positionalArguments();
    // "--help backup" and "help backup" both give the help for backup; a help word alone gives the
    // program help.
    if (parser.isSet(QStringLiteral("help")) ||
        (!rest.isEmpty() && rest.first() == QLatin1String("help"))) {
        const QString topic = rest.size() > 1 ? rest.at(1) : QString();
        const QString help = HelpText(topic);
        if (help.isEmpty())
            throw CommandError(
                QStringLiteral("没有“%1”这个命令（“%2 --help”列出所有命令）").arg(topic, kProgram));
        WriteText(ConsoleStream::Out, help);
        return ExitCode::Success;
    }
    // With no command, the usage goes to standard error along with the error line, since nothing
    // was run.
    if (rest.isEmpty()) {
        WriteText(ConsoleStream::Err, ProgramHelp());
        throw CommandError(QStringLiteral("请给出一个命令。"));
    }
    const CommandEntry* command = FindCommand(rest.first());
    if (!command)
        throw CommandError(QStringLiteral("没有“%1”这个命令（“%2 --help”列出所有命令）")
                               .arg(rest.first(), kProgram));
    currentCommand = command->name;
    // QCommandLineParser skips the first element as the program name, so the program and the
    // command are joined into that one element: {"prog", "backup", "--dry-run"} becomes {"prog
    // backup", "--dry-run"}.
    return RunCommand(*command, QStringList{arguments.first() + QLatin1Char(' ') + command->name} +
                                    rest.mid(1));
}

// The end of every command: the JSON result, then whether standard output
// took all it was given (a closed pipe, a full disk).
ExitCode Finish(ExitCode code, const QString& error) {
    // The JSON result is written first, failure or not, so the check of standard output below also
    // covers it.
    FinishJsonOutput(currentCommand, code, error);
    // A write failure on standard output turns any result, even Success, into CannotRun.
    if (const int failed = StreamWriteError(ConsoleStream::Out)) {
        WriteLine(ConsoleStream::Err,
                  QStringLiteral("错误：写入失败：标准输出：") + SystemErrorText(failed));
        return ExitCode::CannotRun;
    }
    return code;
}

} // namespace

// An empty topic gives the program help; an unknown command gives an empty text, which Run reports
// as no such command.
QString HelpText(const QString& command) {
    if (command.isEmpty())
        return ProgramHelp();
    const CommandEntry* entry = FindCommand(command);
    return entry ? CommandHelp(*entry) : QString();
}

ExitCode RunCommandLine(const QStringList& arguments) {
    // Reset on every call, since both are file-level state a previous call in the same process
    // could have left set.
    currentCommand.clear();
    SetOutput({});
    QString message;
    try {
        // An empty argument list is given the program name as its first element, so the parser
        // still has a program name to skip.
        return Finish(Run(arguments.isEmpty() ? QStringList{kProgram} : arguments), QString());
    } catch (const CommandError& error) {
        WriteLine(ConsoleStream::Err, QStringLiteral("错误：") + error.message());
        return Finish(error.code(), error.message());
    } catch (const CatalogueError& error) {
        // Catalogue errors are also written to the debug log, where the report on other failures
        // points.
        WriteDebugLog(error.message());
        message = QStringLiteral("备份记录数据库出错：") + error.message();
    } catch (const std::exception& error) {
        message = ErrorText(error);
    } catch (...) {
        message = QStringLiteral("未知错误");
    }
    WriteLine(ConsoleStream::Err, QStringLiteral("错误：") + message);
    return Finish(ExitCode::CannotRun, message);
}

} // namespace quorvel
