#pragma once

#include "engine/Prompts.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace quorvel::test {

// Answers prompts from a script and records what was asked.
class ScriptedPrompts final : public Prompts {
public:
    void setNextAnswer(PromptButton answer) { answers_.append(answer); }
    void setNextFolder(const QString& folder) { folders_.append(folder); }
    // The answer to the next full-disk question: a new folder, or empty to stop.
    void setNextNewTarget(const QString& folder) { newTargets_.append(folder); }
    QList<bool> newTargetQuestions() const { return newTargetQuestions_; } // full or not

    PromptButton ShowMessage(const PromptRequest& request) override;
    QString ChooseFolder(const QString& prompt, const QString& startFolder) override;
    bool ChooseNewTarget(bool full, QString& folder) override;
    // Answered from the same script as the message boxes; with no scripted
    // answer it counts as unexpected and answers No.
    PromptButton AskYesOrNo(const QString& caption, const QString& message) override;

    // Runs while a message box or overwrite question is up, before it is
    // answered: what happens while the user is looking at it (timer ticks,
    // a disk being mounted, other events).
    std::function<void(const PromptRequest&)> whileAsking;

    const QList<PromptRequest>& asked() const { return asked_; }
    // The messages of the overwrite questions, in order.
    QStringList yesOrNoAsked() const { return yesOrNo_; }
    QStringList folderPrompts() const { return folderPrompts_; }
    // Questions (more than an OK button) that came with no scripted answer.
    int unexpected() const { return unexpected_; }

private:
    QList<PromptButton> answers_;
    QStringList folders_;
    QStringList newTargets_;
    QList<bool> newTargetQuestions_;
    QList<PromptRequest> asked_;
    QStringList yesOrNo_;
    QStringList folderPrompts_;
    int unexpected_ = 0;
};

} // namespace quorvel::test
