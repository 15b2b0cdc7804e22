/*
 * Gives ConsoleActivity its behaviour beyond the header's inline accessors: it names the object,
 * steps the tray picture, and turns the console state into the tray hint and into the reason for
 * refusing an outside backup request.
 */
#include "gui/ConsoleActivity.h"

namespace quorvel {

ConsoleActivity::ConsoleActivity(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("ConsoleActivity"));
}

void ConsoleActivity::AnimateTrayPicture() {
    // Only the two task pictures swap, 2 to 3 and back. With the idle picture (0) or any other
    // index the call changes nothing, so SetTrayPicture must choose a task picture first.
    if (trayPicture_ == int(TrayPicture::TaskA))
        trayPicture_ = int(TrayPicture::TaskB);
    else if (trayPicture_ == int(TrayPicture::TaskB))
        trayPicture_ = int(TrayPicture::TaskA);
}

QString ConsoleActivity::TrayHint() const {
    // Editing and Rebuilding have no case here, so they show the idle hint.
    switch (state_) {
    case BackingUp:
        return QStringLiteral("数据增量备份系统(正在备份)");
    case Restoring:
        return QStringLiteral("数据增量备份系统(正在恢复)");
    default:
        return QStringLiteral("数据增量备份系统(空闲)");
    }
}

QString ConsoleActivity::RefusalOfRequestedBackup() const {
    switch (state_) {
    case BackingUp:
        return QStringLiteral("Quorvel文件快备正在执行备份任务");
    case Restoring:
        return QStringLiteral("Quorvel文件快备正在恢复数据");
    case Rebuilding:
        return QStringLiteral("Quorvel文件快备正在重建备份系统");
    case Editing:
        return QStringLiteral("Quorvel文件快备的窗口打开着设置、恢复或磁盘标签视图，"
                              "请先离开这个视图");
    case Idle:
        break;
    }
    // The exit question is looked at only when the state is Idle; any other state's reason comes
    // first.
    if (asking_)
        return QStringLiteral("Quorvel文件快备正在询问是否退出");
    return QString();
}

} // namespace quorvel
