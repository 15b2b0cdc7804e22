#include "app/CommandLineLink.h"
#include "app/DisplayGuard.h"
#include "app/QuorvelApplication.h"
#include "app/StartOptions.h"
#include "catalogue/CatalogueError.h"
#include "engine/InstanceChannel.h"
#include "engine/RunLockText.h"
#include "engine/TextForms.h"
#include "gui/MainForm.h"
#include "gui/WidgetPrompts.h"
#include "platform/ErrorText.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramFolderLock.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

// The application object, made under a guard: a display Qt cannot open ends
// the start with a Chinese message rather than Qt's abort.
std::unique_ptr<quorvel::QuorvelApplication> MakeApplication(int& argc, char** argv) {
    quorvel::DisplayGuard guard;
    return std::make_unique<quorvel::QuorvelApplication>(argc, argv);
}

// Another process holds the instance lock. A running desktop program is asked
// to show its console and the start ends quietly; while the command line runs
// a backup, the user is told so.
int SecondStart(int argc, char** argv) {
    using namespace quorvel;
    if (!IsCommandLineBackupHolder(InstanceLock::Holder())) {
        {
            QCoreApplication app(argc, argv);
            if (SendActivation())
                return 0;
        }
        // Nobody answered: a holder that has only just taken the lock may
        // have written its note by now.
        if (!IsCommandLineBackupHolder(InstanceLock::Holder()))
            return 0;
    }
    const auto app = MakeApplication(argc, argv);
    WidgetPrompts prompts;
    app->SetPrompts(&prompts);
    TellCommandLineBackupRunning(prompts);
    return 0;
}

// Another process, started with another runtime folder, works on this
// program folder: the user is told who, and the start ends.
void TellProgramFolderInUse(quorvel::Prompts& prompts) {
    using namespace quorvel;
    const QString text =
        QStringLiteral("%1 正在使用程序文件夹 %2。\n为了不同时写入备份记录，Quorvel文件快备"
                       "现在不能启动，请在它结束后再启动。")
            .arg(RunLockHolderText(ProgramFolderLock::HolderOf(ProgramFolder())),
                 LogText(ProgramFolder()));
    const QByteArray line = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
    prompts.Inform(text);
}

} // namespace

int main(int argc, char** argv) {
    using namespace quorvel;
    if (const std::optional<int> ended = HandleStartOptions(argc, argv))
        return *ended;
    InstanceLock lock;
    if (!lock.Acquire())
        return SecondStart(argc, argv);

    const auto application = MakeApplication(argc, argv);
    QuorvelApplication& app = *application;
    WidgetPrompts prompts;
    app.SetPrompts(&prompts);
    try {
        SetProgramFolder(ResolveProgramFolder());
        // Held for the program's life: no other process, whatever its
        // runtime folder, writes this catalogue meanwhile. A folder that
        // cannot take the lock file cannot be written either; the start-up
        // says so.
        ProgramFolderLock folderLock;
        if (folderLock.Take(ProgramFolder(), QString::fromUtf8(kDesktopLockHolder)) ==
            ProgramFolderLock::Outcome::Taken) {
            TellProgramFolderInUse(prompts);
            return 0;
        }
        TMainForm mainForm(prompts);
        prompts.SetParent(&mainForm);
        InstanceServer channel(&mainForm);
        channel.Listen();
        if (!mainForm.FormCreate())
            return 0;
        // Backups asked for by the command line, once tasks can run.
        ServeBackupRequests(channel, mainForm);
        mainForm.show();
        app.exec();
    } catch (const CatalogueError& error) {
        app.ShowError(error.message());
    } catch (const std::exception& error) {
        app.ShowError(ErrorText(error));
    } catch (...) {
        app.ShowError(QString());
    }
    return 0;
}
