/*
 * Holds the table of commands, with their options and Chinese help texts, and builds the help
 * screens from it. Commands builds the table once, on first use, and adds the common options to
 * each command that does not already have an option with the same names. FindCommand searches that
 * table, and the pointers it returns stay valid for the life of the program. ProgramHelp and
 * CommandHelp put together the usage line, the descriptions, the option lists and the exit-code
 * texts. Prose is wrapped within 80 columns by Wrap, which measures each piece with DisplayWidth
 * so that wide characters take their display width.
 */
#include "cli/CommandTable.h"

#include "cli/TerminalProgress.h"

namespace quorvel {

namespace {

// A namespace-scope constant, built once from the Latin-1 program name and used in every usage
// line.
const QString kProgram = QString::fromLatin1(kCliProgramName);

} // namespace

// Both -h and --help; the empty value name makes it a switch. CommandHelp puts it before a
// command's own options, and ProgramHelp lists it too.
OptionEntry HelpOption() {
    return {{QStringLiteral("h"), QStringLiteral("help")}, {}, QStringLiteral("显示这个帮助。")};
}

namespace {

// Takes a value (方式). backup, restore and verify each list it among their own options.
OptionEntry ProgressOption() {
    return {{QStringLiteral("progress")},
            QStringLiteral("方式"),
            QStringLiteral("进度显示在标准错误上：bar 进度条（文件数、字节数、速度、剩余时间），"
                           "plain 逐行文字，none 不显示。默认：标准错误是终端时 bar，否则 none。")};
}

// Two switches, --quiet and --json, and --password-file, which takes a value. Each call builds a
// fresh list.
QList<OptionEntry> CommonOptions() {
    return {{{QStringLiteral("quiet")},
             QString(),
             QStringLiteral("成功时什么也不输出；错误和警告照样写在标准错误上。")},
            {{QStringLiteral("json")},
             QString(),
             QStringLiteral("以 JSON（UTF-8）在标准输出上输出结果：带 schema 版本号，时间为带时区"
                            "偏移的 RFC 3339 时间，状态为固定的英文词。")},
            {{QStringLiteral("password-file")},
             QStringLiteral("文件"),
             QStringLiteral("从这个文件的第一行读出备份记录数据库的密码，代替环境变量 "
                            "QUORVEL_CATALOGUE_PASSWORD 和 QuorvelBackup.conf 中的设置。")}};
}

// Every command also takes the common options, after its own.
QList<CommandEntry> WithCommonOptions(QList<CommandEntry> commands) {
    // Options are matched on their whole list of names. versions and disks define their own
    // {"json"} entry, so the common --json is not added a second time and their own description is
    // the one shown.
    for (CommandEntry& command : commands)
        for (const OptionEntry& common : CommonOptions()) {
            bool has = false;
            for (const OptionEntry& own : command.options)
                has = has || own.names == common.names;
            if (!has)
                command.options.append(common);
        }
    return commands;
}

} // namespace

// The order of this list is the order in which ProgramHelp lists the commands.
const QList<CommandEntry>& Commands() {
    // Each entry is name, summary, positional arguments, description, options and exit-code text.
    // Only restore's --overwrite fills the fourth field of an option, the default "ask". rebuild,
    // status and init have no options of their own and end up with just the common three.
    static const QList<CommandEntry> commands = WithCommonOptions({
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
             "副本照样写到备份目标；再收到一次时仍然先记录已经复制的文件再结束，第三次则立即"
             "结束程序。\n"
             "备份记录数据库要先用 quorvel-cli init 建立，本命令不会新建它。\n"
             "给出 --dry-run 时只列出这次备份会复制的文件：与备份使用同样的规则扫描启用的源"
             "文件夹，与备份记录中每个文件最新的大小和修改时间比较，列出新文件和已更改的文件"
             "及其大小，最后一行是“将备份 N 个文件，共 大小”。不写入任何东西（备份记录、工作"
             "日志、备份目标都不变），不需要连接备份磁盘，没有连接时会说明。"),
         {{{QStringLiteral("dry-run")},
           QString(),
           QStringLiteral("只列出要备份的文件、大小和原因（新文件或已更改），什么也不写。")},
          ProgressOption(),
          {{QStringLiteral("if-due")},
           {},
           QStringLiteral(
               "只在按备份计划已经到了备份时间（计划的时间在上次备份之后已经过去）时"
               "备份，否则什么也不做，以 0 结束。供定时器 quorvel-backup.timer 使用。")}},
         QStringLiteral("  0  每个需要备份的文件都已备份\n"
                        "  1  有文件没有备份成功（列在标准输出上），或者备份磁盘在复制了\n"
                        "     一些文件之后写满或不可用（已经复制的都已记录）\n"
                        "  2  没有可备份的文件，备份目标未设置、找不到，或者还没有复制文件\n"
                        "     就已写满或不可用\n"
                        "  3  被 SIGINT 或 SIGTERM 中止（已经复制的都已记录）\n"
                        "  4  不能执行：另一个备份正在进行、备份记录数据库不能使用、\n"
                        "     标准输出写入失败或出错\n"
                        "  --dry-run 时：0 已列出；1 有文件或文件夹无法读取（列在标准\n"
                        "     错误上）；4 备份记录数据库不能使用")},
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
          {{QStringLiteral("dry-run")},
           QString(),
           QStringLiteral("只列出要恢复的文件、大小和恢复到的位置，什么也不写。")},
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
        {QStringLiteral("init"),
         QStringLiteral("建立程序文件夹和备份记录数据库"),
         QString(),
         QStringLiteral(
             "建立程序文件夹（只有自己可以读写）和其中的备份记录数据库，并存入默认的备份设置。"
             "其他命令都不会新建备份记录数据库：程序文件夹写错时它们会说明找不到，而不是从一个"
             "空的备份记录开始。\n"
             "给出 --password-file 时，数据库用文件中的密码加密；以后每个命令（和桌面程序）"
             "都要用同一个密码。\n"
             "备份记录数据库已经存在时什么也不改变。"),
         {},
         QStringLiteral("  0  已建立，或者已经存在\n"
                        "  4  不能执行：程序文件夹不能写入、已有的备份记录数据库不能使用\n"
                        "     或出错")},
        {QStringLiteral("config"),
         QStringLiteral("显示或修改备份源、备份目标和备份策略"),
         QStringLiteral("<动作> [参数...]"),
         QStringLiteral(
             "显示或修改备份设置，规则与桌面程序的对话框相同，改动存在备份记录数据库中，桌面程序"
             "下次启动时读到的就是它。桌面程序正在运行时不能修改。动作：\n"
             "  show                      显示备份设置\n"
             "  add-source 文件夹         添加一个备份源\n"
             "  remove-source 文件夹      去掉一个备份源\n"
             "  target 文件夹             设置备份目标，记下它现在所在磁盘的序列号\n"
             "  schedule none             不自动备份\n"
             "  schedule hourly 分        每小时的第几分钟\n"
             "  schedule daily 时:分      每天\n"
             "  schedule weekly 星期 时:分  每周，星期写成 0（星期日）到 6 或 sun … sat\n"
             "  schedule monthly 日 时:分 每月的第几天\n"
             "  retry next                备份失败的文件等待下一次备份\n"
             "  retry 秒 次数             隔几秒（1–120）再试，共试几次（1–10）\n"
             "文件夹必须存在，相对路径从当前文件夹算起；名称中不能有“|”；备份源不能相互包含，"
             "也不能包含备份目标；光盘和虚拟内存磁盘不能使用。"),
         {{{QStringLiteral("yes")},
           QString(),
           QStringLiteral("对话框会询问的情况（移动设备或网络映射盘作为备份源）回答“是”。")}},
         QStringLiteral("  0  已显示或已修改\n"
                        "  4  不能执行：参数有误、不符合规则、桌面程序正在运行、\n"
                        "     备份记录数据库不能使用")},
    });
    return commands;
}

// Linear search with an exact, case-sensitive comparison; an unknown name gives nullptr.
const CommandEntry* FindCommand(const QString& name) {
    for (const CommandEntry& command : Commands())
        if (command.name == name)
            return &command;
    return nullptr;
}

namespace {

// A one-character name gets a single dash and a longer one gets two, so {"h","help"} becomes "-h,
// --help". A value name is added in angle brackets, for example "--password-file <文件>".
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
    // Splits the text into pieces. Each run of non-space ASCII characters becomes one piece; every
    // other character, each space and each Chinese character, is a piece of its own. For example
    // "bar 进度" gives "bar", " ", "进", "度".
    QStringList pieces;
    for (const QChar c : text) {
        const bool latin = c.unicode() < 0x80 && c != QLatin1Char(' ');
        // A character joins the last piece only if both are non-space ASCII, which keeps a Latin
        // word whole.
        if (latin && !pieces.isEmpty() && !pieces.last().isEmpty() &&
            pieces.last().back().unicode() < 0x80 && pieces.last().back() != QLatin1Char(' '))
            pieces.last() += c;
        else
            pieces.append(QString(c));
    }
    QString wrapped;
    // The first line starts at indent because the caller has already filled the columns before the
    // text; OptionsHelp puts the option names there.
    int used = indent;
    for (const QString& piece : pieces) {
        const int w = DisplayWidth(piece);
        // A break happens only when something already stands on the line, so a piece wider than
        // the line stays whole on a line of its own. With 80 columns, 78 used and a piece 4 wide,
        // the piece goes to a new line.
        if (used > indent && used + w > columns) {
            // Spaces at the end of the broken line are dropped, and a space that would start the
            // new line is skipped.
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
    // Each line of the text is wrapped on its own at indent 0, so the descriptions' own line
    // breaks are kept. The exit-code texts never pass through here and keep their hand-made
    // layout.
    QStringList wrapped;
    for (const QString& paragraph : text.split(QLatin1Char('\n')))
        wrapped.append(Wrap(paragraph, 0, 80));
    return wrapped.join(QLatin1Char('\n'));
}

QString OptionsHelp(const QList<OptionEntry>& options) {
    // The widest option label sets the column where every description starts.
    int width = 0;
    for (const OptionEntry& option : options)
        width = qMax(width, DisplayWidth(OptionNames(option)));
    // Descriptions wrap within 80 columns, under their own start.
    const int indent = 2 + width + 2;
    QString text = QStringLiteral("选项：\n");
    for (const OptionEntry& option : options) {
        const QString names = OptionNames(option);
        // The padding width + 2 − DisplayWidth(names) brings every description to the same column,
        // even when labels hold wide characters.
        text += QStringLiteral("  ") + names +
                QString(width + 2 - DisplayWidth(names), QLatin1Char(' ')) +
                Wrap(option.description, indent, 80) + QLatin1Char('\n');
    }
    return text;
}

} // namespace

QString ProgramHelp() {
    QString text = QStringLiteral("用法：%1 <命令> [选项]\n\n").arg(kProgram);
    text += Paragraphs(QStringLiteral(
                "Quorvel文件快备的命令行程序。它与桌面程序使用同一个程序文件夹、备份记录数据库、"
                "数据库密码和日志，不需要图形界面。结果打印在标准输出上，进度和错误打印在"
                "标准错误上。")) +
            QStringLiteral("\n\n");
    text += QStringLiteral("命令：\n");
    // leftJustified(10) pads the names to ten characters and does not cut them. The longest names
    // here have eight letters, so every summary starts in the same column.
    for (const CommandEntry& command : Commands())
        text += QStringLiteral("  ") + command.name.leftJustified(10) + command.summary +
                QLatin1Char('\n');
    text += QLatin1Char('\n');
    // Only the program-level -h/--help and -v/--version are listed here; the common options show
    // up only in each command's help.
    text += OptionsHelp(
        {HelpOption(),
         {{QStringLiteral("v"), QStringLiteral("version")}, {}, QStringLiteral("显示版本。")}});
    text += QStringLiteral("\n“%1 <命令> --help”显示一个命令的选项。\n\n").arg(kProgram);
    text += QStringLiteral("退出码：\n"
                           "  0  全部完成\n"
                           "  1  有文件没有备份、恢复成功，或有副本没有通过检查\n"
                           "  2  没有可备份的文件、备份目标不可用，或没有可检查的磁盘\n"
                           "  3  被 SIGINT 或 SIGTERM（Ctrl+C）中止\n"
                           "  4  不能执行：参数错误、备份记录数据库不能使用、另一个备份正在进行、\n"
                           "     标准输出写入失败或出错\n\n");
    text += QStringLiteral("环境变量：\n"
                           "  QUORVEL_HOME                程序文件夹（备份记录数据库和日志所在）\n"
                           "  QUORVEL_CATALOGUE_PASSWORD  备份记录数据库的密码\n");
    return text;
}

QString CommandHelp(const CommandEntry& command) {
    // The usage line puts [选项] before the command's positional arguments.
    QString usage = QStringLiteral("用法：%1 %2 [选项]").arg(kProgram, command.name);
    if (!command.arguments.isEmpty())
        usage += QLatin1Char(' ') + command.arguments;
    // The help option comes first, then the command's own options, then the common ones that
    // WithCommonOptions appended.
    QList<OptionEntry> options{HelpOption()};
    options += command.options;
    // The description is wrapped through Paragraphs; the exit-code text is appended exactly as
    // written.
    return usage + QStringLiteral("\n\n") + Paragraphs(command.description) +
           QStringLiteral("\n\n") + OptionsHelp(options) + QStringLiteral("\n退出码：\n") +
           command.exitCodes + QLatin1Char('\n');
}

} // namespace quorvel
