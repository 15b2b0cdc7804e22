/*
 * Undoes an un-minimise of the console while a task runs and a tray host exists, unless AllowNext
 * has permitted it. That permission covers a single un-minimise and is cleared when the window is
 * minimised again.
 */
#include "gui/UnminimiseGuard.h"

#include <QTimer>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include <utility>

namespace quorvel {

UnminimiseGuard::UnminimiseGuard(QWidget* window, std::function<bool()> taskRunning,
                                 std::function<bool()> trayHostPresent)
    : QObject(window), window_(window), taskRunning_(std::move(taskRunning)),
      trayHostPresent_(std::move(trayHostPresent)) {}

void UnminimiseGuard::StateChanged(const QWindowStateChangeEvent& change) {
    if (window_->isMinimized()) {
        allowed_ = false;
        return;
    }
    if (!(change.oldState() & Qt::WindowMinimized))
        return;
    if (allowed_) {
        allowed_ = false;
        return;
    }
    if (taskRunning_() && trayHostPresent_())
        QTimer::singleShot(0, window_, [this] {
            if (taskRunning_() && !allowed_ && window_->isVisible() && !window_->isMinimized())
                window_->showMinimized();
        });
}

} // namespace quorvel
