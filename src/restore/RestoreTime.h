#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace quorvel {

// The point in time a restore goes back to, typed by the user: local time as
// "yyyy-mm-dd hh:mm:ss", "yyyy-mm-dd hh:mm" or "yyyy-mm-dd" (the missing
// fields are zero: a date alone is that day's 00:00:00), or ISO 8601 with an
// offset ("2026-12-14T08:30:00+08:00", "…Z"). Answers the last UTC
// nanosecond it stands for: a time given to the second takes in a task that
// started within that second. Nothing when the text is none of these.
std::optional<qint64> ParseRestoreTime(const QString& text);

// A UTC time in nanoseconds as ISO 8601 local time with its offset:
// "2026-12-14T08:30:00+08:00".
QString IsoLocalText(qint64 utcNs);

} // namespace quorvel
