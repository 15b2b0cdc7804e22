#include "cli/CommandLine.h"

#include "catalogue/CatalogueError.h"
#include "cli/BackupCommand.h"
#include "cli/DisksCommand.h"
#include "cli/RebuildCommand.h"
#include "cli/RestoreCommand.h"
#include "cli/StatusCommand.h"
#include "cli/TerminalProgress.h"
#include "cli/VerifyCommand.h"
#include "cli/VersionsCommand.h"
#include "platform/ConsoleStreams.h"
#include "platform/ErrorText.h"
#include "platform/LogFiles.h"
#include "restore/RestoreTime.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <exception>
#include <optional>

namespace quorvel {

namespace {

const QString kProgram = QStringLiteral("quorvel-cli");

// One option of a command: its names, the name of its value, what it does.
struct OptionEntry {
    QStringList names;
    QString valueName; // empty: a switch
    QString description;
    QString defaultValue = {};
};

struct CommandEntry {
    QString name;
    QString summary;     // one line for the program's help
    QString arguments;   // the positional part of the usage line
    QString description; // what it does, several lines
    QList<OptionEntry> options;
    QString exitCodes; // what each exit status means for it
};

OptionEntry HelpOption() {
    return {{QStringLiteral("h"), QStringLiteral("help")}, {}, QStringLiteral("显示这个帮助。")};
}

OptionEntry ProgressOption() {
    return {{QStringLiteral("progress")},
            QStringLiteral("方式"),
            QStringLiteral("进度显示在标准错误上：bar 进度条（文件数、字节数、速度、剩余时间），"
                           "plain 逐行文字，none 不显示。默认：标准错误是终端时 bar，否则 none。")};
}

const QList<CommandEntry>& Commands() {
    static const QList<CommandEntry> commands{
        {QStringLiteral("backup"),
         QStringLiteral("按保存的设置立即备份一次，与“立即备份”相同"),
         QString(),
         QStringLiteral(
             "按保存的设置立即备份一次，与桌面程序的“立即备份”相同：同样的工作日志、备份记录、"
             "备份目标上的备份记录副本和备份总结。总结打印在标准输出上。\n"
             "桌面程序正在运行时，备份交给它执行，本命令等到备份结束再打印总结。否则备份在这里"
             "执行，期间占用单实例锁：其间启动的桌面程序只提示命令行备份正在进行，不会写入。\n"
             "备份磁盘写满或不可用时，没有人可以指定新的备份位置，备份到此结束（与备份磁盘对话框"
             "中的“中止备份”相同），已经复制的文件都已记录。\n"
             "SIGINT（Ctrl+C）或 SIGTERM 像“中止备份”一样中止：正在复制的文件不记录，备份记录"
             "副本照样写到备份目标；再收到一次则立即结束程序。"),
         {ProgressOption(),
          {{QStringLiteral("if-due")},
           {},
           QStringLiteral(
               "只在按备份计划已经到了备份时间（计划的时间在上次备份之后已经过去）时"
               "备份，否则什么也不做，以 0 结束。供定时器 quorvel-backup.timer 使用。")}},
         QStringLiteral("  0  每个需要备份的文件都已备份\n"
                        "  1  有文件没有备份成功（列在标准输出上）\n"
                        "  2  没有可备份的文件，备份目标未设置、找不到、已写满或不可用\n"
                        "  3  被 SIGINT 或 SIGTERM 中止\n"
                        "  4  不能执行：另一个备份正在进行、备份记录数据库不能使用或出错")},
        {QStringLiteral("restore"),
         QStringLiteral("把文件和文件夹的最新副本恢复到原位置或指定的文件夹"),
         QStringLiteral("[路径...]"),
         QStringLiteral(
             "把给出的文件和文件夹（都不给出时为全部）的最新副本恢复出来，与桌面程序的恢复"
             "使用同样的规划和过程：一个备份磁盘接一个备份磁盘，文件先写成临时文件，完整后"
             "才取得自己的名字，不经过符号链接。\n"
             "路径是文件备份时所在的位置；一个文件夹代表其下备份过的所有文件。\n"
             "不给 --to 时恢复到原位置，给出时恢复到这个文件夹下，布局与“恢复到指定位置”相同"
             "（文件夹 + Disk + 原路径）。\n"
             "没有连接在系统中的备份磁盘按编号列出（“请插入编号为0001的磁盘”）并跳过。\n"
             "给出 --at 时恢复的是那一刻的状态：每个文件取开始时间在这一刻或更早的最后一次备份"
             "所留的副本（可能是“Quorvel.Versions”中的旧版本）；那时还没有备份过的文件不恢复。\n"
             "SIGINT（Ctrl+C）或 SIGTERM 中止恢复。"),
         {{{QStringLiteral("at")},
           QStringLiteral("时间"),
           QStringLiteral("恢复到这一刻的状态。本地时间写成“yyyy-mm-dd hh:mm:ss”，也可以写成"
                          "“yyyy-mm-dd hh:mm”或“yyyy-mm-dd”（省略的部分为零：只写日期就是"
                          "那天的 00:00:00），或带时区偏移的 ISO 8601 时间，"
                          "如“2026-12-14T08:30:00+08:00”。默认：最新的副本。")},
          {{QStringLiteral("to")},
           QStringLiteral("文件夹"),
           QStringLiteral("恢复到这个文件夹下，而不是原位置。")},
          {{QStringLiteral("overwrite")},
           QStringLiteral("规则"),
           QStringLiteral("要恢复的文件已经存在时：ask 在终端上询问（没有终端时同 never），"
                          "never 保留已有的文件，always 替换它。默认：ask。"),
           QStringLiteral("ask")},
          ProgressOption()},
         QStringLiteral(
             "  0  选中的文件都已恢复（或按 --overwrite 保留了已有的文件）\n"
             "  1  有文件没有恢复：复制失败、备份磁盘没有连接或原位置不存在\n"
             "  2  备份记录中没有可恢复的文件\n"
             "  3  被 SIGINT 或 SIGTERM 中止\n"
             "  4  不能执行：参数或时间有误、路径不在备份记录中、备份记录数据库不能使用")},
        {QStringLiteral("versions"),
         QStringLiteral("列出一个文件（或文件夹下每个文件）备份过的所有版本"),
         QStringLiteral("路径"),
         QStringLiteral(
             "列出备份记录中一个文件的每个副本，或一个文件夹下每个文件的每个副本，最新的在前："
             "备份任务的开始时间、大小、修改时间、所在磁盘的编号，以及这个磁盘现在是否连接在"
             "系统中。\n"
             "一个磁盘上最新的副本在备份目标的镜像中，较早的在“Quorvel.Versions”下以其备份任务"
             "开始时间命名的文件夹中。用 restore --at 恢复较早的版本。"),
         {{{QStringLiteral("json")},
           QString(),
           QStringLiteral(
               "以 JSON（UTF-8）输出，时间为带时区偏移的 ISO 8601，大小以字节为单位。")}},
         QStringLiteral("  0  已列出\n"
                        "  4  不能执行：路径不在备份记录中、备份记录数据库不能使用")},
        {QStringLiteral("disks"),
         QStringLiteral("列出备份磁盘，与“磁盘标签”相同"),
         QString(),
         QStringLiteral(
             "列出磁盘登记中的备份磁盘，内容与“磁盘标签”视图相同：编号、序列号、现在连接的"
             "位置或“未连接在系统中”、首次和末次备份时间、文件数、大小。"),
         {{{QStringLiteral("json")},
           QString(),
           QStringLiteral("以 JSON（UTF-8）输出，大小以字节为单位。")}},
         QStringLiteral("  0  已列出\n"
                        "  4  不能执行：备份记录数据库不能使用")},
        {QStringLiteral("verify"),
         QStringLiteral("检查备份磁盘上的副本是否完好"),
         QString(),
         QStringLiteral("检查已连接的备份磁盘（或编号为 N 的磁盘）上每个文件的副本，包括"
                        "“Quorvel.Versions”中的旧版本：副本存在，"
                        "大小和修改时间与备份记录相符（FAT 磁盘上的时间允许相差不到两秒）。\n"
                        "列出缺少的和不相符的副本；没有连接的磁盘只列出编号。"),
         {{{QStringLiteral("disk")},
           QStringLiteral("N"),
           QStringLiteral("只检查编号为 N 的磁盘。")},
          {{QStringLiteral("read")},
           QString(),
           QStringLiteral("把每个副本从头读到尾，找出无法读取的扇区，并把内容与备份时记下的"
                          "校验值比较（没有校验值的副本只检查能否读出）。内容已损坏的副本"
                          "移到目标文件夹下的 Quorvel.Damaged 文件夹，下次备份时重新复制"
                          "这个文件。")},
          ProgressOption()},
         QStringLiteral("  0  检查的副本都完好\n"
                        "  1  有副本缺少、不相符、无法读取或已损坏\n"
                        "  2  没有连接要检查的备份磁盘\n"
                        "  3  被 SIGINT 或 SIGTERM 中止\n"
                        "  4  不能执行：参数错误、没有这个编号的磁盘、备份记录数据库不能使用")},
        {QStringLiteral("rebuild"),
         QStringLiteral("用备份目标上的备份记录副本重建备份系统，与“重建备份系统”相同"),
         QStringLiteral("文件夹"),
         QStringLiteral(
             "用文件夹中的备份记录副本（Quorvel.BackupInfo，每次备份后写在备份目标上）替换程序"
             "文件夹中的备份记录数据库，并载入其中的备份设置，与桌面程序的“重建备份系统”相同：只有"
             "能够读取、检查无误、格式是当前格式的副本才会替换原来的备份记录，否则原来的备份记录"
             "不变。\n"
             "重装系统或程序文件夹为空时，备份目标上的副本可能是磁盘上那些备份唯一的记录：备份"
             "发现备份目标上有另一个备份记录的副本时不会覆盖它，而是停下来提示用本命令重建。\n"
             "桌面程序或另一个备份正在运行时不能重建。"),
         {},
         QStringLiteral("  0  已重建\n"
                        "  4  不能执行：文件夹中没有副本、副本不能使用、桌面程序正在运行或出错")},
        {QStringLiteral("status"),
         QStringLiteral("显示备份设置、上次备份和下次备份时间"),
         QString(),
         QStringLiteral("显示备份源、备份目标和它的磁盘、备份策略（与窗口中的描述相同）、上次备份"
                        "任务和它的总结，以及下次按计划备份的时间。"),
         {},
         QStringLiteral("  0  已显示\n"
                        "  4  不能执行：备份记录数据库不能使用或已损坏")},
    };
    return commands;
}

const CommandEntry* FindCommand(const QString& name) {
    for (const CommandEntry& command : Commands())
        if (command.name == name)
            return &command;
    return nullptr;
}

QString OptionNames(const OptionEntry& option) {
    QStringList names;
    for (const QString& name : option.names)
        names.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
    QString text = names.join(QStringLiteral(", "));
    if (!option.valueName.isEmpty())
        text += QStringLiteral(" <") + option.valueName + QLatin1Char('>');
    return text;
}

// Text wrapped within columns, further lines indented by indent spaces: a
// Latin word stays whole; a line may break before any other character.
QString Wrap(const QString& text, int indent, int columns) {
    QStringList pieces;
    for (const QChar c : text) {
        const bool latin = c.unicode() < 0x80 && c != QLatin1Char(' ');
        if (latin && !pieces.isEmpty() && !pieces.last().isEmpty() &&
            pieces.last().back().unicode() < 0x80 && pieces.last().back() != QLatin1Char(' '))
            pieces.last() += c;
        else
            pieces.append(QString(c));
    }
    QString wrapped;
    int used = indent;
    for (const QString& piece : pieces) {
        const int w = DisplayWidth(piece);
        if (used > indent && used + w > columns) {
            while (wrapped.endsWith(QLatin1Char(' ')))
                wrapped.chop(1);
            wrapped += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            used = indent;
            if (piece == QLatin1String(" "))
                continue;
        }
        wrapped += piece;
        used += w;
    }
    return wrapped;
}

// Paragraphs, each wrapped within 80 columns.
QString Paragraphs(const QString& text) {
    QStringList wrapped;
    for (const QString& paragraph : text.split(QLatin1Char('\n')))
        wrapped.append(Wrap(paragraph, 0, 80));
    return wrapped.join(QLatin1Char('\n'));
}

QString OptionsHelp(const QList<OptionEntry>& options) {
    int width = 0;
    for (const OptionEntry& option : options)
        width = qMax(width, DisplayWidth(OptionNames(option)));
    // Descriptions wrap within 80 columns, under their own start.
    const int indent = 2 + width + 2;
    QString text = QStringLiteral("选项：\n");
    for (const OptionEntry& option : options) {
        const QString names = OptionNames(option);
        text += QStringLiteral("  ") + names +
                QString(width + 2 - DisplayWidth(names), QLatin1Char(' ')) +
                Wrap(option.description, indent, 80) + QLatin1Char('\n');
    }
    return text;
}

QString ProgramHelp() {
    QString text = QStringLiteral("用法：%1 <命令> [选项]\n\n").arg(kProgram);
    text += Paragraphs(QStringLiteral(
                "Quorvel文件快备的命令行程序。它与桌面程序使用同一个程序文件夹、备份记录数据库、"
                "数据库密码和日志，不需要图形界面。结果打印在标准输出上，进度和错误打印在"
                "标准错误上。")) +
            QStringLiteral("\n\n");
    text += QStringLiteral("命令：\n");
    for (const CommandEntry& command : Commands())
        text += QStringLiteral("  ") + command.name.leftJustified(10) + command.summary +
                QLatin1Char('\n');
    text += QLatin1Char('\n');
    text += OptionsHelp(
        {HelpOption(),
         {{QStringLiteral("v"), QStringLiteral("version")}, {}, QStringLiteral("显示版本。")}});
    text += QStringLiteral("\n“%1 <命令> --help”显示一个命令的选项。\n\n").arg(kProgram);
    text += QStringLiteral(
        "退出码：\n"
        "  0  全部完成\n"
        "  1  有文件没有备份、恢复成功，或有副本没有通过检查\n"
        "  2  没有可备份的文件、备份目标不可用，或没有可检查的磁盘\n"
        "  3  被 SIGINT 或 SIGTERM（Ctrl+C）中止\n"
        "  4  不能执行：参数错误、备份记录数据库不能使用、另一个备份正在进行或出错\n\n");
    text += QStringLiteral("环境变量：\n"
                           "  QUORVEL_HOME                程序文件夹（备份记录数据库和日志所在）\n"
                           "  QUORVEL_CATALOGUE_PASSWORD  备份记录数据库的密码\n");
    return text;
}

QString CommandHelp(const CommandEntry& command) {
    QString usage = QStringLiteral("用法：%1 %2 [选项]").arg(kProgram, command.name);
    if (!command.arguments.isEmpty())
        usage += QLatin1Char(' ') + command.arguments;
    QList<OptionEntry> options{HelpOption()};
    options += command.options;
    return usage + QStringLiteral("\n\n") + Paragraphs(command.description) +
           QStringLiteral("\n\n") + OptionsHelp(options) + QStringLiteral("\n退出码：\n") +
           command.exitCodes + QLatin1Char('\n');
}

QCommandLineOption ToOption(const OptionEntry& entry) {
    QCommandLineOption option(entry.names, entry.description, entry.valueName);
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
        const QString option = text.section(QLatin1Char('\''), 1, 1);
        if (text.startsWith(QLatin1String("Missing value after")))
            message = QStringLiteral("“%1”之后缺少值。").arg(option);
        else if (text.startsWith(QLatin1String("Unexpected value after")))
            message = QStringLiteral("“%1”不接受值。").arg(option);
        else
            message = QStringLiteral("命令行有误：") + text;
    }
    throw CommandError(
        message + QStringLiteral("（“%1%2 --help”显示用法）")
                      .arg(kProgram, command.isEmpty() ? QString() : QLatin1Char(' ') + command));
}

ProgressStyle ProgressStyleOf(const QCommandLineParser& parser) {
    if (!parser.isSet(QStringLiteral("progress")))
        return IsTerminal(ConsoleStream::Err) ? ProgressStyle::Bar : ProgressStyle::None;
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

ExitCode RunCommand(const CommandEntry& command, const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(ToOption(HelpOption()));
    for (const OptionEntry& option : command.options)
        parser.addOption(ToOption(option));
    if (!parser.parse(arguments))
        BadArguments(parser, command.name);
    if (parser.isSet(QStringLiteral("help"))) {
        WriteText(ConsoleStream::Out, CommandHelp(command));
        return ExitCode::Success;
    }
    const QStringList positional = parser.positionalArguments();
    if (command.arguments.isEmpty() && !positional.isEmpty())
        throw CommandError(QStringLiteral("%1 %2 不接受参数：%3（“%1 %2 --help”显示用法）")
                               .arg(kProgram, command.name, positional.join(QLatin1Char(' '))));

    if (command.name == QLatin1String("backup"))
        return RunBackupCommand(ProgressStyleOf(parser), parser.isSet(QStringLiteral("if-due")));
    if (command.name == QLatin1String("restore")) {
        RestoreCommandOptions options;
        options.paths = positional;
        if (parser.isSet(QStringLiteral("to"))) {
            options.toFolder = parser.value(QStringLiteral("to"));
            if (options.toFolder.isEmpty())
                throw CommandError(QStringLiteral("--to 需要一个文件夹。"));
        }
        if (parser.isSet(QStringLiteral("at"))) {
            const QString at = parser.value(QStringLiteral("at"));
            options.asOfNs = ParseRestoreTime(at);
            if (!options.asOfNs)
                throw CommandError(
                    QStringLiteral("无法识别的时间“%1”：请写成“yyyy-mm-dd hh:mm:ss”、"
                                   "“yyyy-mm-dd hh:mm”或“yyyy-mm-dd”（本地时间），或带时区偏移的 "
                                   "ISO 8601 时间，如“2026-12-14T08:30:00+08:00”。")
                        .arg(at));
        }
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
    return RunStatusCommand();
}

ExitCode Run(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.addOption(ToOption(HelpOption()));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("显示版本。"));
    parser.addOption(version);
    if (!parser.parse(arguments))
        BadArguments(parser, QString());
    if (parser.isSet(version)) {
        WriteLine(ConsoleStream::Out,
                  kProgram + QLatin1Char(' ') + QCoreApplication::applicationVersion());
        return ExitCode::Success;
    }
    const QStringList rest = parser.positionalArguments();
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
    if (rest.isEmpty()) {
        WriteText(ConsoleStream::Err, ProgramHelp());
        throw CommandError(QStringLiteral("请给出一个命令。"));
    }
    const CommandEntry* command = FindCommand(rest.first());
    if (!command)
        throw CommandError(QStringLiteral("没有“%1”这个命令（“%2 --help”列出所有命令）")
                               .arg(rest.first(), kProgram));
    return RunCommand(*command, QStringList{arguments.first() + QLatin1Char(' ') + command->name} +
                                    rest.mid(1));
}

} // namespace

QString HelpText(const QString& command) {
    if (command.isEmpty())
        return ProgramHelp();
    const CommandEntry* entry = FindCommand(command);
    return entry ? CommandHelp(*entry) : QString();
}

ExitCode RunCommandLine(const QStringList& arguments) {
    try {
        return Run(arguments.isEmpty() ? QStringList{kProgram} : arguments);
    } catch (const CommandError& error) {
        WriteLine(ConsoleStream::Err, QStringLiteral("错误：") + error.message());
        return error.code();
    } catch (const CatalogueError& error) {
        WriteDebugLog(error.message());
        WriteLine(ConsoleStream::Err,
                  QStringLiteral("错误：备份记录数据库出错：") + error.message());
    } catch (const std::exception& error) {
        WriteLine(ConsoleStream::Err, QStringLiteral("错误：") + ErrorText(error));
    } catch (...) {
        WriteLine(ConsoleStream::Err, QStringLiteral("错误：未知错误"));
    }
    return ExitCode::CannotRun;
}

} // namespace quorvel
