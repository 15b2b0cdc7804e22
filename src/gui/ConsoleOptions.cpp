/*
 * Small helpers behind the console's autostart, help and exit menu items, each telling the user
 * through the Prompts object passed in.
 */
#include "gui/ConsoleOptions.h"

#include "engine/Prompts.h"
#include "engine/TextForms.h"
#include "gui/ErrorBox.h"
#include "gui/HelpFile.h"
#include "platform/Autostart.h"

namespace quorvel {

// wanted picks between the write and the delete wording. Both wordings name the autostart entry
// path and the system's text for the error code.
void TellAutostartFailed(Prompts& prompts, bool wanted, const SystemError& error) {
    ShowErrorBox(prompts,
                 (wanted ? QStringLiteral("无法设置软件自启动，自启动项不能写入：\n%1\n原因：%2。")
                         : QStringLiteral("无法取消软件自启动，自启动项不能删除：\n%1\n原因：%2。"))
                     .arg(AutostartEntryPath(), SystemErrorText(error.code())));
}

void OpenHelp(Prompts& prompts, const std::function<bool(const QUrl&)>& openUrl) {
    const QString path = HelpFilePath();
    // Notices of the help command, captioned "提示" as the program's other notices.
    if (path.isEmpty()) {
        prompts.Refuse(QStringLiteral("找不到帮助文件 %1。").arg(QLatin1StringView(kHelpFileName)));
        return;
    }
    // openUrl receives a local-file URL for the found path. A false return from it, not an
    // exception, is what brings up the notice.
    if (!openUrl(QUrl::fromLocalFile(path)))
        prompts.Refuse(QStringLiteral("无法打开帮助文件：\n%1").arg(path));
}

bool ConfirmExit(Prompts& prompts) {
    const PromptButton answer = prompts.ShowMessage(
        {QStringLiteral("退出系统"),
         QStringLiteral(
             "您确定要退出Quorvel文件快备吗？\n提示：退出备份系统后，将无法执行备份任务。"),
         PromptIcon::Question, Yes | No, No, true});
    // Any answer other than Yes counts as declining.
    return answer == Yes;
}

} // namespace quorvel
