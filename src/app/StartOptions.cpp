/*
 * Handles the help and version options before any window object exists, then refuses to go on when
 * no display is configured. The result is an exit code to end with, or nullopt when the caller
 * should go on and start the desktop program. The core application lives only inside the inner
 * block. It is destroyed before returning because Qt allows just one application object at a time.
 */
#include "app/StartOptions.h"

#include "app/DisplayGuard.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace quorvel {

namespace {

constexpr char kHelpText[] =
    "用法：quorvel-backup [选项]\n"
    "Quorvel文件快备的桌面程序：在系统托盘中运行，把选定的文件夹增量备份到备份磁盘。\n"
    "已经运行时，再次启动只显示它的控制台。在终端和脚本中备份、恢复和检查，请使用 "
    "quorvel-cli（quorvel-cli --help 显示用法）。\n"
    "\n"
    "选项：\n"
    "  -h, --help     显示本帮助后退出\n"
    "  -v, --version  显示版本后退出\n";

void Print(const QByteArray& text) {
    std::fputs(text.constData(), stdout);
    std::fflush(stdout);
}

} // namespace

std::optional<int> HandleStartOptions(int argc, char** argv) {
    {
        // A core application only: it needs no display.
        QCoreApplication core(argc, argv);
        QCommandLineParser parser;
        const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
        const QCommandLineOption version(
            QStringList{QStringLiteral("v"), QStringLiteral("version")});
        parser.addOption(help);
        parser.addOption(version);
        // Unknown options belong to Qt (-platform, -style ...) and stay for it.
        (void)parser.parse(QCoreApplication::arguments());
        // Help is checked first, so when both options are given only the help text is printed.
        if (parser.isSet(help)) {
            Print(kHelpText);
            return 0;
        }
        if (parser.isSet(version)) {
            Print(QByteArrayLiteral("quorvel-backup " QUORVEL_VERSION "\n"));
            return 0;
        }
    }
    // Only the environment is checked here. A display that is named but cannot be opened is caught
    // later by DisplayGuard.
    if (!DisplayGuard::DisplayConfigured()) {
        DisplayGuard::TellNoDisplay();
        return DisplayGuard::kNoDisplayExitCode;
    }
    return std::nullopt;
}

} // namespace quorvel
