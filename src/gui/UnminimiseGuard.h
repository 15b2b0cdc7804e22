#pragma once

#include <QObject>

#include <functional>

class QWidget;
class QWindowStateChangeEvent;

namespace quorvel {

// During a task only "显示控制台" brings the console back: an un-minimise
// from the taskbar or the window menu is undone. Without a tray host the
// taskbar is the only way back, so it is left alone then.
class UnminimiseGuard final : public QObject {
    Q_OBJECT
public:
    UnminimiseGuard(QWidget* window, std::function<bool()> taskRunning,
                    std::function<bool()> trayHostPresent);

    // Called as "显示控制台" shows the window: when it is minimised now, the
    // next un-minimise is the console's own.
    void AllowNext(bool minimised) { allowed_ = minimised; }
    // The window's state has changed.
    void StateChanged(const QWindowStateChangeEvent& change);

private:
    QWidget* window_;
    std::function<bool()> taskRunning_;
    std::function<bool()> trayHostPresent_;
    bool allowed_ = false;
};

} // namespace quorvel
