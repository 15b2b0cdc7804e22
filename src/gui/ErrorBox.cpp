#include "gui/ErrorBox.h"

#include <cerrno>

namespace quorvel {

void ShowErrorBox(Prompts& prompts, const QString& message) {
    prompts.ShowMessage(
        {QStringLiteral("Quorvel文件快备"), message, PromptIcon::Error, Ok, Ok, true});
}

QString SystemErrorText(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入的权限");
    case EROFS:
        return QStringLiteral("所在的文件系统是只读的");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case ENOENT:
        return QStringLiteral("文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一项不是文件夹");
    case EIO:
        return QStringLiteral("磁盘读写错误");
    default:
        return QStringLiteral("系统错误 %1").arg(error);
    }
}

} // namespace quorvel
