#include "app/ActivationChannel.h"
#include "app/QuorvelApplication.h"
#include "catalogue/CatalogueError.h"
#include "gui/MainForm.h"
#include "gui/WidgetPrompts.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramFolder.h"

#include <QCoreApplication>

#include <exception>

int main(int argc, char** argv) {
    using namespace quorvel;
    InstanceLock lock;
    if (!lock.Acquire()) {
        // Another instance runs: ask it to show its console and end quietly.
        QCoreApplication app(argc, argv);
        SendActivation();
        return 0;
    }

    QuorvelApplication app(argc, argv);
    WidgetPrompts prompts;
    app.SetPrompts(&prompts);
    try {
        SetProgramFolder(ResolveProgramFolder());
        TMainForm mainForm(prompts);
        prompts.SetParent(&mainForm);
        ActivationServer activation(&mainForm);
        activation.Listen();
        if (!mainForm.FormCreate())
            return 0;
        mainForm.show();
        app.exec();
    } catch (const CatalogueError& error) {
        app.ShowError(error.message());
    } catch (const std::exception& error) {
        app.ShowError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        app.ShowError(QString());
    }
    return 0;
}
