#pragma once

#include "engine/Prompts.h"

#include <QStringList>

namespace quorvel {

class TerminalProgress;

// What the restore does with a file that is already where it goes.
enum class OverwriteRule {
    Ask,    // asks on the terminal; with no terminal to ask, as Never
    Never,  // keeps the file there
    Always, // replaces it
};

// The prompts of the command line, where mostly nobody is there to answer:
// a message is printed as one line on standard error and answered with its
// cautious button (Cancel, No); a full or missing target stops the backup;
// no folder is ever chosen; the overwrite question follows the rule given.
class ConsolePrompts final : public Prompts {
public:
    explicit ConsolePrompts(TerminalProgress& progress,
                            OverwriteRule overwrite = OverwriteRule::Never);

    PromptButton ShowMessage(const PromptRequest& request) override;
    QString ChooseFolder(const QString& prompt, const QString& startFolder) override;
    bool ChooseNewTarget(bool full, QString& folder) override;
    PromptButton AskYesOrNo(const QString& caption, const QString& message) override;

    // The questions answered No or Cancel for want of anyone to ask.
    const QStringList& Declined() const { return declined_; }

private:
    TerminalProgress& progress_;
    OverwriteRule overwrite_;
    QStringList declined_;
};

// A message box's text as one line: its line breaks become spaces, and the
// bell and other control characters go.
QString OneLine(const QString& text);

} // namespace quorvel
