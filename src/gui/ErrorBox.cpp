#include "gui/ErrorBox.h"

namespace quorvel {

// Passes the program's caption, the message, the error icon and Ok to the prompts.
void ShowErrorBox(Prompts& prompts, const QString& message) {
    prompts.ShowMessage(
        {QStringLiteral("Quorvel文件快备"), message, PromptIcon::Error, Ok, Ok, true});
}

} // namespace quorvel
