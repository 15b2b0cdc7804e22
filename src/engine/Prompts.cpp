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

} // namespace quorvel
