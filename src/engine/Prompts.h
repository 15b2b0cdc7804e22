#pragma once

#include <QString>

namespace quorvel {

// Everything that asks or tells the user in a modal box goes through this
// seam: the main window supplies the widget version, tests a scripted one.
enum class PromptIcon { None, Information, Warning, Error, Question };

enum PromptButton : int {
    NoButton = 0,
    Ok = 1 << 0,
    Yes = 1 << 1,
    No = 1 << 2,
    YesToAll = 1 << 3,
    NoToAll = 1 << 4,
    Cancel = 1 << 5,
    Retry = 1 << 6,
};

struct PromptRequest {
    QString caption;
    QString text;
    PromptIcon icon = PromptIcon::Information;
    int buttons = Ok;
    PromptButton defaultButton = Ok;
    bool topmost = true; // kept above all other windows
};

class Prompts {
public:
    virtual ~Prompts() = default;
    // Shows a message box and answers the button pressed.
    virtual PromptButton ShowMessage(const PromptRequest& request) = 0;
    // Lets the user pick a folder; the empty text when cancelled.
    virtual QString ChooseFolder(const QString& prompt, const QString& startFolder) = 0;
    // The target is full (or gone): asks for a new backup place, starting
    // from folder. True with the new folder in folder, false to stop the task.
    virtual bool ChooseNewTarget(bool full, QString& folder) = 0;
    // The overwrite question with its four answers: Yes, YesToAll, No or
    // NoToAll. Dismissing it answers No. This version is a message box with
    // those buttons; the window shows its own dialog.
    virtual PromptButton AskYesOrNo(const QString& caption, const QString& message);

    // The common boxes, captioned "提示".
    void Inform(const QString& text);
    void Refuse(const QString& text);
    bool AskYesNo(const QString& text);
};

} // namespace quorvel
