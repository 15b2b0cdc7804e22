#include "app/QuorvelApplication.h"

#include "catalogue/CatalogueError.h"
#include "engine/Prompts.h"
#include "gui/ErrorBox.h"
#include "platform/ChineseTranslation.h"
#include "platform/ErrorText.h"

#include <exception>

namespace quorvel {

QuorvelApplication::QuorvelApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // No display name: the window system would append it to every caption.
    setApplicationName(QStringLiteral("QuorvelBackup"));
    setDesktopFileName(QStringLiteral(QUORVEL_APP_ID));
    setQuitOnLastWindowClosed(false);
    InstallChineseTranslation(*this);
}

void QuorvelApplication::ShowError(const QString& message) {
    if (prompts_)
        ShowErrorBox(*prompts_, message);
}

bool QuorvelApplication::notify(QObject* receiver, QEvent* event) {
    // The last line of defence: the window's handlers catch their own.
    try {
        return QApplication::notify(receiver, event);
    } catch (const CatalogueError& error) {
        ShowError(error.message());
    } catch (const std::exception& error) {
        ShowError(ErrorText(error));
    } catch (...) {
        ShowError(QString());
    }
    return true;
}

} // namespace quorvel
