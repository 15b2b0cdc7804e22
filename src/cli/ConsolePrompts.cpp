/*
 * Answers the engine's prompts on a command line where usually nobody can reply. Each message is
 * flattened by OneLine and written through the shared TerminalProgress. A request that offers no
 * Ok button is recorded in declined_, so the caller can count it as not done. The overwrite
 * question follows the OverwriteRule, and it reads standard input only when both input and
 * standard error are terminals.
 */
#include "cli/ConsolePrompts.h"

#include "cli/TerminalProgress.h"
#include "platform/ConsoleStreams.h"

namespace quorvel {

ConsolePrompts::ConsolePrompts(TerminalProgress& progress, OverwriteRule overwrite)
    : progress_(progress), overwrite_(overwrite) {}

// Newlines and tabs become spaces, every other code below 0x20 and DEL (0x7f) is dropped, and
// simplified() then trims the ends and collapses runs of spaces: "a\r\n\tb" loses the \r, becomes
// "a  b" and ends as "a b".
QString OneLine(const QString& text) {
    QString line;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            line += QLatin1Char(' ');
        else if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            line += c;
    }
    return line.simplified();
}

PromptButton ConsolePrompts::ShowMessage(const PromptRequest& request) {
    const QString text = OneLine(request.text);
    progress_.Message(text);
    // Ok is chosen whenever it is offered, and then nothing is recorded; otherwise the text joins
    // declined_, even when NoButton is what comes back.
    if (request.buttons & Ok)
        return Ok;
    declined_.append(text);
    if (request.buttons & Cancel)
        return Cancel;
    if (request.buttons & No)
        return No;
    return NoButton;
}

QString ConsolePrompts::ChooseFolder(const QString&, const QString&) {
    return {};
}

bool ConsolePrompts::ChooseNewTarget(bool, QString&) {
    // The run says why it ended; nobody is there to name a new place.
    return false;
}

PromptButton ConsolePrompts::AskYesOrNo(const QString&, const QString& message) {
    switch (overwrite_) {
    case OverwriteRule::Always:
        return Yes;
    case OverwriteRule::Never:
        return No;
    case OverwriteRule::Ask:
        break;
    }
    // Both input and standard error must be terminals, since the question goes to one and the
    // answer comes from the other; otherwise Ask acts as Never.
    if (!InputIsTerminal() || !IsTerminal(ConsoleStream::Err))
        return No;
    progress_.Pause();
    // The question repeats until one of the four answers is typed, as its letter or its Chinese
    // word; case and surrounding spaces are ignored, and an empty or unknown answer asks again.
    for (;;) {
        WriteText(ConsoleStream::Err,
                  OneLine(message) + QStringLiteral(" [y 是 / a 全是 / n 否 / o 全不] "));
        const std::optional<QString> answer = ReadInputLine();
        if (!answer) {
            WriteLine(ConsoleStream::Err, QString());
            return No; // the end of the input, or the user stopping
        }
        const QString choice = answer->trimmed().toLower();
        if (choice == QLatin1String("y") || choice == QStringLiteral("是"))
            return Yes;
        if (choice == QLatin1String("a") || choice == QStringLiteral("全是"))
            return YesToAll;
        if (choice == QLatin1String("n") || choice == QStringLiteral("否"))
            return No;
        if (choice == QLatin1String("o") || choice == QStringLiteral("全不"))
            return NoToAll;
    }
}

} // namespace quorvel
