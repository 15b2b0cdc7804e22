#include "app/QuorvelApplication.h"

#include "catalogue/CatalogueError.h"
#include "engine/Prompts.h"

#include <exception>

namespace quorvel {

QuorvelApplication::QuorvelApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("QuorvelBackup"));
    setApplicationDisplayName(QStringLiteral("Quorvel文件快备"));
    setQuitOnLastWindowClosed(false);
}

void QuorvelApplication::ShowError(const QString& message) {
    if (prompts_)
        prompts_->ShowMessage(
            {QStringLiteral("Quorvel文件快备"), message, PromptIcon::Error, Ok, Ok, true});
}

bool QuorvelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const CatalogueError& error) {
        ShowError(error.message());
    } catch (const std::exception& error) {
        ShowError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowError(QString());
    }
    return true;
}

} // namespace quorvel
