#pragma once

#include <QString>
#include <QtGlobal>

#include <compare>
#include <limits>
#include <optional>

namespace quorvel {

// The order of backup tasks in time, the one rule every reader of the rows
// uses to tell a path's newest copy from its older ones: first the task's
// start (UTC nanoseconds, TaskDetail.BackupTimeNs where the catalogue holds
// it, else the TaskLog.BackupTime text read as local time), then the task
// number, then the TaskLog row's ID.
struct TaskOrder {
    static constexpr qint64 kUnknownStart = std::numeric_limits<qint64>::min();
    qint64 startNs = kUnknownStart;
    qint64 taskNumber = 0;
    qint64 id = 0;
    friend auto operator<=>(const TaskOrder&, const TaskOrder&) = default;
};

// A task's start in UTC nanoseconds: exactNs where given, else the catalogue
// text 'yyyy-mm-dd hh:nn:ss' read as local time; kUnknownStart when neither
// is there.
qint64 TaskStartNs(std::optional<qint64> exactNs, const QString& localText);

// The last nanosecond a point in time typed to the second stands for: a task
// that started within that second counts as started at or before it.
qint64 EndOfSecondNs(qint64 startOfSecondNs);

} // namespace quorvel
