/*
 * Carries out the config command. It parses an action and its arguments, checks them against the
 * same folder, drive and schedule rules the desktop dialogs use, stores the changed settings and
 * prints them. For show, the catalogue is only opened for reading. For every other action
 * RunConfigCommand first takes the instance lock and then the program-folder lock, prepares the
 * catalogue, loads the stored settings, lets Change edit them, saves them and shows the result.
 * Every rejected input ends in Refuse, which throws CommandError, so nothing is saved when a check
 * fails.
 */
#include "cli/ConfigCommand.h"

#include "cli/CatalogueAccess.h"
#include "cli/CommandOutput.h"
#include "cli/ConsolePrompts.h"
#include "config/BackupSetRules.h"
#include "config/FolderRules.h"
#include "config/SettingsStore.h"
#include "config/SourceList.h"
#include "engine/TextForms.h"
#include "platform/ConsoleStreams.h"
#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramFolderLock.h"
#include "platform/Volumes.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace quorvel {

namespace {

// The holder name this command gives the instance lock. Its "quorvel-cli" prefix is what the
// holder check below looks for when the lock is taken.
const char kConfigHolder[] = "quorvel-cli config";

// The schedule modes in the order of BackupStrategy::mode.
const QStringList& ModeWords() {
    static const QStringList words{QStringLiteral("none"), QStringLiteral("monthly"),
                                   QStringLiteral("weekly"), QStringLiteral("daily"),
                                   QStringLiteral("hourly")};
    return words;
}

// Index 0 is Sunday. The same list is used to parse a weekday and to write one in JSON.
const QStringList& WeekdayWords() {
    static const QStringList words{
        QStringLiteral("sun"), QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"),
        QStringLiteral("thu"), QStringLiteral("fri"), QStringLiteral("sat")};
    return words;
}

// Marked noreturn, so callers can treat every check as a hard stop. The message is flattened to
// one line.
[[noreturn]] void Refuse(const QString& text) {
    throw CommandError(OneLine(text));
}

// A folder the user typed: absolute, existing, with its trailing "/".
QString TypedFolder(const QString& typed) {
    // An empty argument, or one with no absolute path, is refused before the existence check. The
    // result always ends in "/".
    const QString absolute = AbsolutePathOf(typed);
    if (typed.isEmpty() || absolute.isEmpty())
        Refuse(QStringLiteral("需要一个文件夹。"));
    if (!IsFolder(absolute))
        Refuse(QStringLiteral("文件夹“%1”不存在。").arg(LogText(absolute)));
    return WithTrailingSlash(absolute);
}

// The window's drive rule: Ask goes on only with --yes.
void ApplyDriveRule(FolderPurpose purpose, const QString& folder, bool yes) {
    // The rule comes from the folder's purpose and the kind of drive it is on. Refuse always
    // stops; Ask stops unless --yes was given, and then the message adds a hint about --yes.
    const DriveRule rule = DriveRuleFor(purpose, DriveKindOfPath(folder, SystemVolumes()));
    if (rule.action == DriveRule::Refuse)
        Refuse(rule.text);
    if (rule.action == DriveRule::Ask && !yes)
        Refuse(OneLine(rule.text) + QStringLiteral("（确定要这样做时加上 --yes）"));
}

// Every entry's path, enabled or not, is checked together with the target. A non-zero check code
// is turned into its message.
void CheckSet(const QList<SourceEntry>& entries, const QString& target) {
    QStringList captions;
    for (const SourceEntry& entry : entries)
        captions.append(entry.path);
    if (const int check = CheckBackupSet(captions, target); check != 0)
        Refuse(BackupSetCheckText(check));
}

// toInt fails on "", "7a" or "1.5", and the value must also fall inside the range. The message
// names the bounds and repeats what was typed.
int Number(const QString& text, FieldRange range, const QString& what) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || !range.Holds(value))
        Refuse(QStringLiteral("%1 应是 %2 到 %3 的整数，不能是“%4”。")
                   .arg(what)
                   .arg(range.low)
                   .arg(range.high)
                   .arg(text));
    return value;
}

void ClockTime(const QString& text, BackupStrategy& strategy) {
    // One or two hour digits and exactly two minute digits, so "9:05" passes and "9:5" is refused.
    // The ranges are then checked by Number.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        Refuse(QStringLiteral("时间应写成“时:分”，如 21:30，不能是“%1”。").arg(text));
    strategy.hour = Number(match.captured(1), kHourRange, QStringLiteral("小时"));
    strategy.minute = Number(match.captured(2), kMinuteRange, QStringLiteral("分钟"));
}

int Weekday(const QString& text) {
    // Only the first three letters are compared, ignoring case, so "Monday" and "MON" both give 1.
    // After that come an exact match in WeekdayNames, then a number from 0 to 6.
    const int word = int(WeekdayWords().indexOf(text.toLower().left(3)));
    if (word >= 0 && text.size() >= 3)
        return word;
    const int name = int(WeekdayNames().indexOf(text));
    if (name >= 0)
        return name;
    return Number(text, {0, 6}, QStringLiteral("星期"));
}

// The counts include every argument after the action, so for schedule they include the mode word:
// "daily 21:30" is two arguments.
void UsageOf(const QString& action, const QStringList& arguments, qsizetype low, qsizetype high,
             const QString& usage) {
    if (arguments.size() < low || arguments.size() > high)
        Refuse(QStringLiteral("用法：quorvel-cli config %1 %2").arg(action, usage));
}

// The fields of the other modes keep their earlier values. A refusal throws, so a half-changed
// strategy is never returned.
BackupStrategy Schedule(BackupStrategy strategy, const QStringList& arguments) {
    const QString mode = arguments.value(0);
    const int index = int(ModeWords().indexOf(mode));
    if (index < 0)
        Refuse(QStringLiteral("备份时间只能是 none、hourly、daily、weekly 或 monthly，不能是“%1”。")
                   .arg(mode));
    strategy.mode = index;
    // The case numbers follow ModeWords: 0 none, 1 monthly, 2 weekly, 3 daily, and the default is
    // hourly.
    switch (index) {
    case 0:
        UsageOf(QStringLiteral("schedule"), arguments, 1, 1, QStringLiteral("none"));
        break;
    case 1:
        UsageOf(QStringLiteral("schedule"), arguments, 3, 3, QStringLiteral("monthly 日 时:分"));
        strategy.date = Number(arguments.at(1), kDayOfMonthRange, QStringLiteral("日"));
        ClockTime(arguments.at(2), strategy);
        break;
    case 2:
        UsageOf(QStringLiteral("schedule"), arguments, 3, 3, QStringLiteral("weekly 星期 时:分"));
        strategy.week = Weekday(arguments.at(1));
        ClockTime(arguments.at(2), strategy);
        break;
    case 3:
        UsageOf(QStringLiteral("schedule"), arguments, 2, 2, QStringLiteral("daily 时:分"));
        ClockTime(arguments.at(1), strategy);
        break;
    default:
        UsageOf(QStringLiteral("schedule"), arguments, 2, 2, QStringLiteral("hourly 分"));
        strategy.minute = Number(arguments.at(1), kMinuteRange, QStringLiteral("分钟"));
        break;
    }
    return strategy;
}

BackupStrategy Retry(BackupStrategy strategy, const QStringList& arguments) {
    // "next" alone only sets the wait flag; the delay seconds and times keep their stored values.
    if (arguments.size() == 1 && arguments.first() == QLatin1String("next")) {
        strategy.isWaitNext = 1;
        return strategy;
    }
    // Any other form needs exactly two numbers, so "retry next 3" gets the usage message.
    UsageOf(QStringLiteral("retry"), arguments, 2, 2, QStringLiteral("next | 秒 次数"));
    strategy.isWaitNext = 0;
    strategy.delaySecond = Number(arguments.at(0), kRetrySecondsRange, QStringLiteral("秒数"));
    strategy.delayTimes = Number(arguments.at(1), kRetryTimesRange, QStringLiteral("次数"));
    return strategy;
}

} // namespace

// The target is null when empty and targetSerial is null when 0. Day, weekday, hour and minute are
// written whatever the mode.
QJsonObject SettingsJson(const BackupProperties& properties) {
    QJsonArray sources;
    for (const SourceEntry& entry : ParseSourceList(properties.asSourceDirectory))
        sources.append(QJsonObject{{QStringLiteral("path"), entry.path},
                                   {QStringLiteral("enabled"), entry.enabled}});
    const BackupStrategy& strategy = properties.strategy;
    // The stored signed value is read back as unsigned, matching the qint32 cast made when a
    // target is set.
    const quint32 serial = quint32(properties.DestinationSerialNumber);
    return {
        {QStringLiteral("sources"), sources},
        {QStringLiteral("target"), properties.asDestinationDirectory.isEmpty()
                                       ? QJsonValue()
                                       : QJsonValue(properties.asDestinationDirectory)},
        {QStringLiteral("targetSerial"),
         serial == 0 ? QJsonValue() : QJsonValue(SerialDisplayText(serial))},
        {QStringLiteral("schedule"),
         QJsonObject{{QStringLiteral("mode"), ModeWords().value(strategy.mode)},
                     {QStringLiteral("day"), strategy.date},
                     {QStringLiteral("weekday"), WeekdayWords().value(strategy.week)},
                     {QStringLiteral("hour"), strategy.hour},
                     {QStringLiteral("minute"), strategy.minute}}},
        {QStringLiteral("retry"),
         QJsonObject{{QStringLiteral("waitForNext"), strategy.isWaitNext != 0},
                     {QStringLiteral("delaySeconds"), strategy.delaySecond},
                     {QStringLiteral("times"), strategy.delayTimes}}},
        {QStringLiteral("keepVersions"), properties.keepVersions},
        {QStringLiteral("versionDays"), properties.versionDays},
        {QStringLiteral("diskCheckDays"), properties.diskCheckDays},
    };
}

namespace {

void ShowSettings(const BackupProperties& properties) {
    // Under --json, standard output's text is already silenced; this document takes the place of
    // the common result.
    if (Output().json) {
        WriteJsonDocument(SettingsJson(properties));
        return;
    }
    const auto out = [](const QString& line) { WriteLine(ConsoleStream::Out, line); };
    out(QStringLiteral("备份源："));
    const QList<SourceEntry> sources = ParseSourceList(properties.asSourceDirectory);
    if (sources.isEmpty())
        out(QStringLiteral("  未设置"));
    for (const SourceEntry& source : sources)
        out(QStringLiteral("  ") + LogText(source.path) +
            (source.enabled ? QString() : QStringLiteral("（未选用）")));
    out(QStringLiteral("备份目标：") + (properties.asDestinationDirectory.isEmpty()
                                            ? QStringLiteral("未设置")
                                            : LogText(properties.asDestinationDirectory)));
    const quint32 serial = quint32(properties.DestinationSerialNumber);
    out(QStringLiteral("目标磁盘序列号：") +
        (serial == 0 ? QStringLiteral("未设置") : SerialDisplayText(serial)));
    out(QStringLiteral("备份策略："));
    // DescribeStrategy separates its lines with "\r\n"; each line is printed indented.
    for (const QString& line : DescribeStrategy(properties.strategy).split(QStringLiteral("\r\n")))
        out(QStringLiteral("  ") + line);
}

// The change to the settings record, or false for "show".
bool Change(BackupProperties& properties, const QString& action, const QStringList& arguments,
            bool yes) {
    QList<SourceEntry> entries = ParseSourceList(properties.asSourceDirectory);
    if (action == QLatin1String("show")) {
        // show takes no arguments; any argument gets the usage message.
        UsageOf(action, arguments, 0, 0, QString());
        return false;
    }
    if (action == QLatin1String("add-source")) {
        UsageOf(action, arguments, 1, 1, QStringLiteral("文件夹"));
        QString folder = TypedFolder(arguments.first());
        // The storability check and its message use the path without its trailing slash.
        if (!IsStorableSourcePath(folder))
            Refuse(UnstorableSourceText(folder.size() > 1 ? folder.chopped(1) : folder));
        ApplyDriveRule(FolderPurpose::Source, folder, yes);
        // A one-character folder is the root, which keeps its "/"; all others lose the trailing
        // slash.
        if (folder.size() > 1)
            folder.chop(1); // the root stays "/"
        // The new source is added as enabled; any clash with the other entries or the target is
        // left to CheckSet.
        entries.append({folder, true});
        CheckSet(entries, properties.asDestinationDirectory);
        properties.asSourceDirectory = FormatSourceList(entries).text;
        return true;
    }
    if (action == QLatin1String("remove-source")) {
        UsageOf(action, arguments, 1, 1, QStringLiteral("文件夹"));
        // The folder may be gone by now: compared as text.
        const QString typed = AbsolutePathOf(arguments.first());
        const qsizetype before = entries.size();
        // Every entry whose path is exactly the typed text is removed; none removed means a
        // refusal.
        entries.removeIf([&typed](const SourceEntry& entry) { return entry.path == typed; });
        if (entries.size() == before)
            Refuse(QStringLiteral("备份源中没有“%1”。").arg(LogText(typed)));
        properties.asSourceDirectory = FormatSourceList(entries).text;
        return true;
    }
    if (action == QLatin1String("target")) {
        UsageOf(action, arguments, 1, 1, QStringLiteral("文件夹"));
        // Unlike a source, the target is stored with its trailing slash.
        const QString folder = TypedFolder(arguments.first());
        ApplyDriveRule(FolderPurpose::Target, folder, yes);
        // The set is checked against the new target before anything is changed.
        CheckSet(entries, folder);
        properties.asDestinationDirectory = folder;
        // The disk is found by its serial at every backup.
        const quint32 serial = VolumeSerialOfPath(folder, SystemVolumes());
        // A serial of 0 keeps the earlier serial. Only a warning is printed, and the new folder is
        // still saved.
        if (serial != 0)
            properties.DestinationSerialNumber = qint32(serial);
        else
            WriteLine(ConsoleStream::Err, QStringLiteral("警告：") + NoTargetSerialText());
        return true;
    }
    if (action == QLatin1String("schedule")) {
        properties.strategy = Schedule(properties.strategy, arguments);
        return true;
    }
    if (action == QLatin1String("retry")) {
        properties.strategy = Retry(properties.strategy, arguments);
        return true;
    }
    throw CommandError(QStringLiteral("config 没有“%1”这个动作：可以是 show、add-source、"
                                      "remove-source、target、schedule 或 retry。")
                           .arg(action));
}

} // namespace

ExitCode RunConfigCommand(const QString& action, const QStringList& arguments, bool yes) {
    // show needs neither lock, so it also works while the desktop program runs.
    const bool show = action == QLatin1String("show");
    UseProgramFolder(!show);
    if (show) {
        OpenCatalogueForReading();
        BackupProperties properties = LoadStoredSettings(false);
        Change(properties, action, arguments, yes);
        ShowSettings(properties);
        return ExitCode::Success;
    }
    // The desktop program keeps the settings in memory and stores them whole:
    // a change made beside it would be lost.
    InstanceLock lock;
    // When the lock is held, the holder's name picks the message: another command, or the desktop
    // program.
    if (!lock.Acquire(QByteArray(kConfigHolder)))
        Refuse(InstanceLock::Holder().startsWith("quorvel-cli")
                   ? QStringLiteral("另一个 quorvel-cli 命令正在使用备份记录，请等它结束后再试。")
                   : QStringLiteral("Quorvel文件快备正在运行：请在它的窗口中修改备份设置，"
                                    "或者先退出它。"));
    // Taken only after the instance lock; if either lock is refused, nothing has been loaded or
    // changed.
    ProgramFolderLock folderLock;
    if (!folderLock.Acquire(ProgramFolder()))
        Refuse(QStringLiteral("另一个 quorvel-cli 命令正在使用备份记录，请等它结束后再试。"));
    // The order matters: Change throws before SaveSettings, so a refused change leaves the stored
    // settings as they were.
    PrepareCatalogueForRun();
    BackupProperties properties = LoadStoredSettings(true);
    Change(properties, action, arguments, yes);
    SaveSettings(properties);
    ShowSettings(properties);
    return ExitCode::Success;
}

} // namespace quorvel
