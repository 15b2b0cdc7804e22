#include "app/CommandLineLink.h"
#include "app/QuorvelApplication.h"
#include "catalogue/CatalogueError.h"
#include "engine/InstanceChannel.h"
#include "gui/MainForm.h"
#include "gui/WidgetPrompts.h"
#include "platform/ErrorText.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramFolder.h"

#include <QCoreApplication>

#include <exception>

namespace {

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
    QuorvelApplication app(argc, argv);
    WidgetPrompts prompts;
    app.SetPrompts(&prompts);
    TellCommandLineBackupRunning(prompts);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    using namespace quorvel;
    InstanceLock lock;
    if (!lock.Acquire())
        return SecondStart(argc, argv);

    QuorvelApplication app(argc, argv);
    WidgetPrompts prompts;
    app.SetPrompts(&prompts);
    try {
        SetProgramFolder(ResolveProgramFolder());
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
