#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace quorvel {

// When backups start on their own and what a run does with files it failed
// to copy. Stored as 32 bytes: the eight fields, little-endian, in order.
struct BackupStrategy {
    qint32 isWaitNext = 0;   // 1 wait for the next run, 0 retry after a pause
    qint32 delaySecond = 10; // pause before each retry pass, seconds
    qint32 delayTimes = 3;   // number of retry passes
    qint32 mode = 3;         // 0 none, 1 monthly, 2 weekly, 3 daily, 4 hourly
    qint32 date = 1;         // day of the month
    qint32 week = 0;         // 0 Sunday … 6 Saturday
    qint32 hour = 0;
    qint32 minute = 0;

    friend bool operator==(const BackupStrategy&, const BackupStrategy&) = default;
};

inline constexpr int kStrategyBytes = 32;

QByteArray StrategyToBytes(const BackupStrategy& strategy);
// The first 32 bytes of bytes; a shorter text gives the defaults.
BackupStrategy StrategyFromBytes(const QByteArray& bytes);

// "星期日" … "星期六", index 0 Sunday.
const QStringList& WeekdayNames();
// "不自动备份", "每月", "每周", "每天", "每小时".
const QStringList& ModeNames();

// The one-paragraph description shown in the main window.
QString DescribeStrategy(const BackupStrategy& strategy);

} // namespace quorvel
