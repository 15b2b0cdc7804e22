#pragma once

#include <QObject>

#include <functional>

class QTimer;

namespace quorvel {

class Prompts;

// The console's two timers, each tick run guarded. MainTimer makes the first
// tick after start-up and then animates the tray picture during a task;
// CheckTimer ticks every second from the start, for the clock in the status
// bar and the backup schedule.
class ConsoleTimers final : public QObject {
    Q_OBJECT
public:
    ConsoleTimers(QObject* window, Prompts& prompts, std::function<void()> mainTick,
                  std::function<void()> checkTick);

    QTimer* Main() const { return main_; }

private:
    QTimer* main_;
    QTimer* check_;
};

} // namespace quorvel
