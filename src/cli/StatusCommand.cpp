/*
 * Prints what the stored settings and the catalogue's disk records say about backing up: the
 * sources, the target folder and disk, the strategy, the last task, the next due time and the
 * state of the systemd user timer. RunStatusCommand first opens the catalogue for reading and
 * refuses a damaged one, then reads settings and disk records once. It then either hands both to
 * WriteStatusJson or writes the same facts as indented text lines. Nothing here changes the
 * catalogue or the settings.
 */
#include "cli/StatusCommand.h"

#include "catalogue/CatalogueCheck.h"
#include "catalogue/CatalogueStore.h"
#include "cli/CatalogueAccess.h"
#include "cli/CommandOutput.h"
#include "cli/ConfigCommand.h"
#include "config/BackupStrategy.h"
#include "config/Scheduler.h"
#include "config/SourceList.h"
#include "disks/DiskRegister.h"
#include "engine/BackupRecords.h"
#include "engine/InstanceChannel.h"
#include "engine/TextForms.h"
#include "platform/Clock.h"
#include "platform/ConsoleStreams.h"
#include "platform/UserUnitState.h"
#include "platform/Volumes.h"

#include <QJsonArray>

namespace quorvel {

namespace {

void Out(const QString& line) {
    WriteLine(ConsoleStream::Out, line);
}

// A nonzero isWaitNext wins over any delay values; otherwise the retry text is built from
// delaySecond and delayTimes, for example 30 and 3.
QString FailurePolicyText(const BackupStrategy& strategy) {
    if (strategy.isWaitNext != 0)
        return QStringLiteral("等待下一次");
    return QStringLiteral("延时备份：每隔 %1 秒尝试一次，共试 %2 次")
        .arg(strategy.delaySecond)
        .arg(strategy.delayTimes);
}

// The text grows in steps: the serial, then a disk-number prefix for a registered record whose
// diskVol parses to that serial, then either the mount point found for the serial or the shared
// not-mounted text.
QString TargetDiskText(quint32 serial, const QList<DiskRecord>& records) {
    if (serial == 0 || serial >= 0xFFFF0000u) // no volume serial
        return QStringLiteral("未设置");
    QString text = QStringLiteral("序列号 ") + SerialDisplayText(serial);
    for (const DiskRecord& record : records)
        if (ParseSerialText(record.diskVol) == serial)
            text = QStringLiteral("编号") + DiskNumberText(record.number) + QStringLiteral("，") +
                   text;
    const QString mountPoint = FindDriveBySerial(serial);
    return text + QStringLiteral("，") +
           (mountPoint.isEmpty() ? QString::fromUtf8(kDiskNotMountedText)
                                 : QStringLiteral("现在连接在 ") + LogText(mountPoint));
}

// The systemd user timer that backs up while the desktop program is not
// running, shipped disabled.
UserUnitState TimerState() {
    return QueryUserUnit(QStringLiteral("quorvel-backup.timer"),
                         QStringLiteral("timers.target.wants"));
}

// Disabled breaks out of the switch to the closing return, which also covers any value the cases
// do not list; Unknown adds that systemd could not be asked.
QString TimerStateText(UserUnitState state) {
    switch (state) {
    case UserUnitState::Enabled:
        return QStringLiteral("已启用：桌面程序没有运行时，每小时检查一次，到了备份时间就备份");
    case UserUnitState::Disabled:
        break;
    case UserUnitState::Unknown:
        return QStringLiteral("未启用（无法向 systemd 查询）；要在桌面程序没有运行时也按时备份，"
                              "请运行 systemctl --user enable --now quorvel-backup.timer");
    }
    return QStringLiteral("未启用；要在桌面程序没有运行时也按时备份，请运行 "
                          "systemctl --user enable --now quorvel-backup.timer");
}

// Takes the newest valid lastBackup over all disks. Records without a valid time are ignored, so
// an empty list or one with no backups yields an invalid QDateTime, which callers read as "no task
// yet".
QDateTime LastTask(const QList<DiskRecord>& records) {
    QDateTime last;
    for (const DiskRecord& record : records)
        if (record.lastBackup.isValid() && (!last.isValid() || record.lastBackup > last))
            last = record.lastBackup;
    return last;
}

// Builds on the settings object and always reports success. lastSummary stays an empty array when
// there is no last task or the summary cannot be read. nextBackup is null when nothing is due, and
// timer is one of three fixed words.
ExitCode WriteStatusJson(const BackupProperties& properties, const QList<DiskRecord>& records) {
    QJsonObject document = SettingsJson(properties);
    const QDateTime last = LastTask(records);
    document.insert(QStringLiteral("lastBackup"), TimeJson(last));
    QJsonArray summary;
    if (last.isValid())
        for (const QString& line :
             RunSummaryLines(last, CatalogueConnectionString()).value_or(QStringList{}))
            summary.append(line);
    document.insert(QStringLiteral("lastSummary"), summary);
    const std::optional<QDateTime> next = NextDueTime(properties.strategy, SystemClock().Now());
    document.insert(QStringLiteral("nextBackup"), next ? TimeJson(*next) : QJsonValue());
    document.insert(QStringLiteral("desktopRunning"), InstanceListening());
    const UserUnitState timer = TimerState();
    document.insert(QStringLiteral("timer"),
                    timer == UserUnitState::Enabled    ? QStringLiteral("enabled")
                    : timer == UserUnitState::Disabled ? QStringLiteral("disabled")
                                                       : QStringLiteral("unknown"));
    document.insert(QStringLiteral("command"), QStringLiteral("status"));
    document.insert(QStringLiteral("state"), ExitStateName(ExitCode::Success));
    WriteJsonDocument(document);
    return ExitCode::Success;
}

} // namespace

ExitCode RunStatusCommand() {
    UseProgramFolder(false);
    OpenCatalogueForReading();
    RefuseDamagedCatalogue();
    const BackupProperties properties = LoadStoredSettings(false);
    // A failed read becomes an empty list, so status still prints, showing no last task and no
    // disk number.
    const QList<DiskRecord> records =
        ReadDiskRecords(CatalogueConnectionString(), OlderCopyCount::Skipped)
            .value_or(QList<DiskRecord>{});
    if (Output().json)
        return WriteStatusJson(properties, records);

    Out(QStringLiteral("备份源："));
    // Disabled sources are still listed, marked as not chosen.
    const QList<SourceEntry> sources = ParseSourceList(properties.asSourceDirectory);
    if (sources.isEmpty())
        Out(QStringLiteral("  未设置"));
    for (const SourceEntry& source : sources)
        Out(QStringLiteral("  ") + LogText(source.path) +
            (source.enabled ? QString() : QStringLiteral("（未选用）")));
    Out(QStringLiteral("备份目标：") + (properties.asDestinationDirectory.isEmpty()
                                            ? QStringLiteral("未设置")
                                            : LogText(properties.asDestinationDirectory)));
    Out(QStringLiteral("目标磁盘：") +
        TargetDiskText(quint32(properties.DestinationSerialNumber), records));
    Out(QStringLiteral("备份策略："));
    // DescribeStrategy separates its lines with CRLF; each becomes its own indented line.
    for (const QString& line : DescribeStrategy(properties.strategy).split(QStringLiteral("\r\n")))
        Out(QStringLiteral("  ") + line);
    Out(QStringLiteral("备份失败的文件：") + FailurePolicyText(properties.strategy));

    // The last task is the latest start a disk has seen.
    const QDateTime last = LastTask(records);
    if (!last.isValid()) {
        Out(QStringLiteral("上次备份任务：还没有"));
    } else {
        Out(QStringLiteral("上次备份任务："));
        const std::optional<QStringList> summary =
            RunSummaryLines(last, CatalogueConnectionString());
        // Summary lines may hold embedded newlines and are split so every part gets the indent. If
        // the summary cannot be read, only the time of the last task is shown.
        for (const QString& line : summary.value_or(QStringList{CatalogueTimeText(last)}))
            for (const QString& part : line.split(QLatin1Char('\n')))
                Out(QStringLiteral("  ") + part);
    }

    // The due time is computed from the current clock. Absence means the strategy schedules
    // nothing, and the note after it depends on whether a desktop instance is listening.
    const std::optional<QDateTime> next = NextDueTime(properties.strategy, SystemClock().Now());
    if (!next) {
        Out(QStringLiteral("下次备份时间：不自动备份"));
    } else {
        Out(QStringLiteral("下次备份时间：") + next->toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
            (InstanceListening() ? QStringLiteral("（Quorvel文件快备正在运行，到时会开始备份）")
                                 : QStringLiteral("（只有Quorvel文件快备在运行时才会按时备份，"
                                                  "它现在没有运行）")));
    }
    Out(QStringLiteral("定时器（quorvel-backup.timer）：") + TimerStateText(TimerState()));
    return ExitCode::Success;
}

} // namespace quorvel
