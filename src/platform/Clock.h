#pragma once

#include <QDateTime>

namespace quorvel {

// Local time as the program sees it; tests put their own clock in its place.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime Now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
};

} // namespace quorvel
