#pragma once

#include <QtGlobal>

namespace quorvel {

// The desktop program needs a display. While a guard lives (around the
// construction of the application object), a window system Qt cannot open
// ends the program with a Chinese line on standard error and
// kNoDisplayExitCode instead of Qt's abort; other messages pass on as before.
class DisplayGuard {
public:
    static constexpr int kNoDisplayExitCode = 1;

    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;

    // Whether the environment names a display or a Qt platform to use.
    static bool DisplayConfigured();
    static void TellNoDisplay();

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QtMessageHandler previous_ = nullptr;
};

} // namespace quorvel
