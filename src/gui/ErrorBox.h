#pragma once

#include "catalogue/CatalogueError.h"
#include "engine/Prompts.h"
#include "engine/TextForms.h"
#include "platform/ErrorText.h"
#include "platform/LogFiles.h"

#include <QString>

#include <exception>

namespace quorvel {

// The standard error box: the program's name as caption, the message and an
// error icon, on top of all windows.
void ShowErrorBox(Prompts& prompts, const QString& message);

// Runs a window handler so that nothing it raises reaches the event loop: a
// failure is written to the debug log and shown in the standard error box.
// True when the handler ran to its end.
template <typename Handler> bool RunHandler(Prompts& prompts, Handler&& handler) {
    QString message;
    QString shown;
    try {
        handler();
        return true;
    } catch (const CatalogueError& error) {
        message = error.message();
        shown = QStringLiteral("备份记录数据库出错：\n") + message;
    } catch (const std::exception& error) {
        message = shown = ErrorText(error);
    } catch (...) {
    }
    WriteDebugLog(message);
    ShowErrorBox(prompts, shown);
    return false;
}

} // namespace quorvel
