#pragma once

#include "config/BackupStrategy.h"

#include <QTest>

namespace quorvel {

// Shows the eight fields when a comparison of strategies fails.
inline char* toString(const BackupStrategy& s) {
    return QTest::toString(QStringLiteral("{%1, %2, %3, %4, %5, %6, %7, %8}")
                               .arg(s.isWaitNext)
                               .arg(s.delaySecond)
                               .arg(s.delayTimes)
                               .arg(s.mode)
                               .arg(s.date)
                               .arg(s.week)
                               .arg(s.hour)
                               .arg(s.minute));
}

namespace test {

// A default strategy with the given schedule.
inline BackupStrategy MakeSchedule(qint32 mode, qint32 date, qint32 week, qint32 hour,
                                   qint32 minute) {
    BackupStrategy s;
    s.mode = mode;
    s.date = date;
    s.week = week;
    s.hour = hour;
    s.minute = minute;
    return s;
}

} // namespace test
} // namespace quorvel
