/*
 * Each prompt call records what was asked, runs whileAsking for message boxes and yes-or-no
 * questions, then takes the next answer from its own queue in order. When the queue is empty, the
 * call returns a fallback answer and increments the unexpected count. The one exception is a
 * message with only an OK button, which returns its default without counting.
 */
#include "ScriptedPrompts.h"

namespace quorvel::test {

PromptButton ScriptedPrompts::ShowMessage(const PromptRequest& request) {
    asked_.append(request);
    if (whileAsking)
        whileAsking(request);
    if (answers_.isEmpty()) {
        // A notice with its one button needs no script; a question does.
        if (request.buttons != Ok)
            ++unexpected_;
        return request.defaultButton;
    }
    return answers_.takeFirst();
}

PromptButton ScriptedPrompts::AskYesOrNo(const QString& caption, const QString& message) {
    yesOrNo_.append(message);
    // whileAsking sees this question as an overwrite box would show it: four buttons with Yes as
    // the default.
    const PromptRequest request{
        caption, message, PromptIcon::Question, Yes | YesToAll | No | NoToAll, Yes, true};
    if (whileAsking)
        whileAsking(request);
    if (answers_.isEmpty()) {
        ++unexpected_;
        return No;
    }
    return answers_.takeFirst();
}

QString ScriptedPrompts::ChooseFolder(const QString& prompt, const QString&) {
    folderPrompts_.append(prompt);
    if (folders_.isEmpty()) {
        ++unexpected_;
        return {};
    }
    return folders_.takeFirst();
}

bool ScriptedPrompts::ChooseNewTarget(bool full, QString& folder) {
    newTargetQuestions_.append(full);
    if (newTargets_.isEmpty()) {
        ++unexpected_;
        return false;
    }
    const QString answer = newTargets_.takeFirst();
    // An empty scripted entry stands for the user declining; folder is then left untouched.
    if (answer.isEmpty())
        return false;
    folder = answer;
    return true;
}

} // namespace quorvel::test
