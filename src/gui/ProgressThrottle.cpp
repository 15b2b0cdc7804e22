/*
 * Calls apply_ when something changed: at once if interval_ has passed since the last call,
 * otherwise from a single-shot timer for the rest of the interval. Flush calls it early.
 */
#include "gui/ProgressThrottle.h"

namespace quorvel {

ProgressThrottle::ProgressThrottle(std::function<void()> apply, int intervalMilliseconds,
                                   QObject* parent)
    : QObject(parent), apply_(std::move(apply)), interval_(intervalMilliseconds) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { Flush(); });
}

void ProgressThrottle::Changed() {
    // The timer shows it: thousands of changes a second need no clock.
    if (pending_ && timer_.isActive())
        return;
    pending_ = true;
    // For example, with an interval of 100 ms and the last apply 30 ms ago, the timer fires in 70
    // ms.
    if (!since_.isValid() || since_.elapsed() >= interval_)
        Apply();
    else if (!timer_.isActive())
        timer_.start(int(interval_ - since_.elapsed()));
}

void ProgressThrottle::Flush() {
    if (pending_)
        Apply();
}

void ProgressThrottle::Apply() {
    timer_.stop();
    pending_ = false;
    since_.start();
    apply_();
}

} // namespace quorvel
