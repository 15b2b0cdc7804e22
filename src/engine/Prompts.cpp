/*
 * The common boxes build a PromptRequest captioned "提示" and kept topmost, with Ok or Yes/No
 * buttons, and pass it to ShowMessage; AskYesNo is true only when Yes was pressed.
 */
#include "engine/Prompts.h"

namespace quorvel {

void Prompts::Inform(const QString& text) {
    ShowMessage({QStringLiteral("提示"), text, PromptIcon::Information, Ok, Ok, true});
}

void Prompts::Refuse(const QString& text) {
    ShowMessage({QStringLiteral("提示"), text, PromptIcon::Error, Ok, Ok, true});
}

bool Prompts::AskYesNo(const QString& text) {
    return ShowMessage({QStringLiteral("提示"), text, PromptIcon::Question, Yes | No, Yes, true}) ==
           Yes;
}

PromptButton Prompts::AskYesOrNo(const QString& caption, const QString& message) {
    const PromptButton answer = ShowMessage(
        {caption, message, PromptIcon::Question, Yes | YesToAll | No | NoToAll, Yes, true});
    switch (answer) {
    case Yes:
    case YesToAll:
    case No:
    case NoToAll:
        return answer;
    // Dismissing the box, or any button it did not offer (NoButton, Cancel, Ok), counts as No.
    default:
        return No;
    }
}

} // namespace quorvel
