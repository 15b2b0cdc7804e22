#pragma once

#include "platform/Clock.h"

namespace quorvel::test {

// A clock that shows whatever time the test sets.
class FakeClock final : public Clock {
public:
    FakeClock() = default;
    explicit FakeClock(QDateTime time) : now(std::move(time)) {}
    QDateTime Now() const override { return now; }
    QDateTime now;
};

} // namespace quorvel::test
