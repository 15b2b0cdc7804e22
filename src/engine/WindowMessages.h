#pragma once

#include <QEvent>

namespace quorvel {

// The main window's private messages, posted as Qt events of these types.
inline constexpr int MSG_FILE_PROGRESS = 32869; // percent of the file being copied
inline constexpr int MSG_TASK_DONE = 32870;     // a task has ended
inline constexpr int MSG_SHOW_CONSOLE = 32871;  // another start asks for the console

class WindowMessage final : public QEvent {
public:
    explicit WindowMessage(int message, qint64 lParam = 0)
        : QEvent(QEvent::Type(message)), lParam_(lParam) {}
    qint64 lParam() const { return lParam_; }

private:
    qint64 lParam_;
};

} // namespace quorvel
