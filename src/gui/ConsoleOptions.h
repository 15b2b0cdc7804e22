#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace quorvel {

class Prompts;
class SystemError;

// The small questions and actions behind items of the console's menus.

// "软件自启动" could not write (wanted) or delete the autostart entry.
void TellAutostartFailed(Prompts& prompts, bool wanted, const SystemError& error);

// "帮助": the help file opened with openUrl; the user is told when there is
// none or it cannot be opened.
void OpenHelp(Prompts& prompts, const std::function<bool(const QUrl&)>& openUrl);

// "退出系统": true when the user confirms.
bool ConfirmExit(Prompts& prompts);

} // namespace quorvel
