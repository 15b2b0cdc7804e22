/*
 * While a guard lives, every Qt message goes through Handle. A fatal message ends the process with
 * a note on standard error and kNoDisplayExitCode, and any other message goes to the handler that
 * was installed before. The destructor puts that handler back and clears the shared copy.
 */
#include "app/DisplayGuard.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace quorvel {

namespace {

// Handle is static and cannot reach the guard, so it reads the outer handler from this shared
// atomic.
std::atomic<QtMessageHandler> outerHandler{nullptr};

constexpr char kNoDisplayText[] =
    "Quorvel文件快备：没有可以显示窗口的图形界面（DISPLAY 和 WAYLAND_DISPLAY 都没有设置，"
    "或者无法连接），桌面程序无法启动。在终端中请使用 quorvel-cli。\n";

} // namespace

DisplayGuard::DisplayGuard() : previous_(qInstallMessageHandler(&DisplayGuard::Handle)) {
    outerHandler = previous_;
}

DisplayGuard::~DisplayGuard() {
    qInstallMessageHandler(previous_);
    outerHandler = nullptr;
}

bool DisplayGuard::DisplayConfigured() {
    // A single non-empty variable is enough.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    return false;
}

void DisplayGuard::TellNoDisplay() {
    std::fputs(kNoDisplayText, stderr);
    std::fflush(stderr);
}

void DisplayGuard::Handle(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
    if (type == QtFatalMsg) {
        // Qt found no platform it could open: no window can ever appear.
        TellNoDisplay();
        // _Exit skips atexit handlers and destructors, so Qt never gets to abort.
        std::_Exit(kNoDisplayExitCode);
    }
    if (const QtMessageHandler outer = outerHandler.load())
        outer(type, context, message);
}

} // namespace quorvel
