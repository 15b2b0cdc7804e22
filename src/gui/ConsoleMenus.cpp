/*
 * Builds the console's menu bar and tray menu, and keeps a multimap from command to action so that
 * one handler can serve every item of a command. The constructor creates every action through Add,
 * which names it and files it under its command; On then connects every action filed under a
 * command. The three option items are made checkable and are read or set through the map.
 * SetTaskMenus switches the whole main menus and the listed tray items together when a task starts
 * or ends.
 */
#include "gui/ConsoleMenus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <utility>

namespace quorvel {

// The object is parented to window, and bar is filled directly, so bar must not be null.
ConsoleMenus::ConsoleMenus(QMenuBar* bar, QWidget* window) : QObject(window) {
    setObjectName(QStringLiteral("ConsoleMenus"));
    QMenu* file = bar->addMenu(QStringLiteral("文件(&F)"));
    Add(file, MenuCommand::RevertDB, QStringLiteral("恢复备份系统(&R)"),
        QStringLiteral("MMF_RevertDB"));
    Add(file, MenuCommand::History, QStringLiteral("备份历史(&B)"), QStringLiteral("MMF_History"));
    file->addSeparator();
    Add(file, MenuCommand::AutoRun, QStringLiteral("软件自启动(&A)"),
        QStringLiteral("MMF_AutoRun"));
    Add(file, MenuCommand::RunMin, QStringLiteral("启动后最小化(&M)"),
        QStringLiteral("MMF_RunMin"));
    Add(file, MenuCommand::RunTop, QStringLiteral("总在最前(&T)"), QStringLiteral("MMF_RunTop"));
    // Each of these three commands was added just above and only once, so find returns its single
    // item.
    for (MenuCommand option : {MenuCommand::AutoRun, MenuCommand::RunMin, MenuCommand::RunTop})
        items_.find(option)->second->setCheckable(true);
    file->addSeparator();
    Add(file, MenuCommand::Exit, QStringLiteral("退出系统(&x)"), QStringLiteral("MMF_Exit"));

    QMenu* backup = bar->addMenu(QStringLiteral("备份(&B)"));
    Add(backup, MenuCommand::Backup, QStringLiteral("立即备份(&I)"), QStringLiteral("MMB_Backup"));
    backup->addSeparator();
    Add(backup, MenuCommand::Properties, QStringLiteral("备份设置(&P)"),
        QStringLiteral("MMB_Properties"));
    Add(backup, MenuCommand::Mode, QStringLiteral("备份策略(&S)"), QStringLiteral("MMB_Mode"));
    Add(backup, MenuCommand::DiskCheck, QStringLiteral("检查备份磁盘(&C)"),
        QStringLiteral("MMB_DiskCheck"));

    QMenu* restore = bar->addMenu(QStringLiteral("恢复(&R)"));
    Add(restore, MenuCommand::Revert, QStringLiteral("数据恢复(&R)"), QStringLiteral("MMR_Revert"));

    QMenu* mark = bar->addMenu(QStringLiteral("标签(&M)"));
    Add(mark, MenuCommand::Mark, QStringLiteral("磁盘标签(&L)"), QStringLiteral("MMM_Mark"));

    QMenu* help = bar->addMenu(QStringLiteral("帮助(&H)"));
    Add(help, MenuCommand::Help, QStringLiteral("帮助(&H)"), QStringLiteral("MMH_Help"));
    help->addSeparator();
    Add(help, MenuCommand::About, QStringLiteral("关于(&A)"), QStringLiteral("MMH_About"));
    // SetTaskMenus uses this list to switch each top-level menu through its menuAction, which
    // greys the whole menu title rather than its items one by one.
    mainMenus_ = {file, backup, restore, mark, help};

    // The tray menu is parented to window, not to this object. Mark, History, Revert, Properties,
    // Help, About and Exit are filed under the same commands as the menu-bar items, so one On call
    // connects both.
    trayMenu_ = new QMenu(window);
    trayMenu_->setObjectName(QStringLiteral("PopupMenu"));
    Add(trayMenu_, MenuCommand::ShowConsole, QStringLiteral("显示控制台(&S)"),
        QStringLiteral("PM_Show"));
    trayMenu_->addSeparator();
    QAction* trayMark = Add(trayMenu_, MenuCommand::Mark, QStringLiteral("磁盘标签(&L)"),
                            QStringLiteral("PM_Mark"));
    QAction* trayHistory = Add(trayMenu_, MenuCommand::History, QStringLiteral("备份历史(&B)"),
                               QStringLiteral("PM_History"));
    trayMenu_->addSeparator();
    QAction* trayRevert = Add(trayMenu_, MenuCommand::Revert, QStringLiteral("数据恢复(&R)"),
                              QStringLiteral("PM_Revert"));
    trayMenu_->addSeparator();
    QAction* trayProperties = Add(trayMenu_, MenuCommand::Properties,
                                  QStringLiteral("备份设置(&P)"), QStringLiteral("PM_Properties"));
    // The tray's backup item has its own command, TrayBackup, so a handler set for Backup does not
    // fire from it. It is also kept in trayBackup_ so that SetTaskMenus can relabel it.
    trayBackup_ = Add(trayMenu_, MenuCommand::TrayBackup, QStringLiteral("立即备份(&I)"),
                      QStringLiteral("PM_Backup"));
    trayMenu_->addSeparator();
    QAction* trayHelp =
        Add(trayMenu_, MenuCommand::Help, QStringLiteral("帮助(&H)"), QStringLiteral("PM_Help"));
    QAction* trayAbout =
        Add(trayMenu_, MenuCommand::About, QStringLiteral("关于(&A)"), QStringLiteral("PM_About"));
    trayMenu_->addSeparator();
    QAction* trayExit = Add(trayMenu_, MenuCommand::Exit, QStringLiteral("退出系统(&x)"),
                            QStringLiteral("PM_Exit"));
    // The tray items a running task switches off ("显示控制台" never is).
    trayTaskItems_ = {trayMark, trayHistory, trayRevert, trayProperties,
                      trayHelp, trayAbout,   trayExit};
}

// A command may hold several actions, because the multimap keeps one entry per action: for
// example, a menu-bar item and a tray item.
QAction* ConsoleMenus::Add(QMenu* menu, MenuCommand command, const QString& text,
                           const QString& name) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    items_.emplace(command, action);
    return action;
}

// Every action under the command gets its own connection, so calling On twice for a command
// connects the handler twice. With context as the receiver, Qt drops the connections when context
// is destroyed.
void ConsoleMenus::On(MenuCommand command, QObject* context, std::function<void()> handler) {
    const auto [first, last] = items_.equal_range(command);
    for (auto item = first; item != last; ++item)
        connect(item->second, &QAction::triggered, context, handler);
}

void ConsoleMenus::ShowOptions(bool autoRun, bool runMinimised, bool stayOnTop) {
    SetOptionChecked(MenuCommand::AutoRun, autoRun);
    SetOptionChecked(MenuCommand::RunMin, runMinimised);
    SetOptionChecked(MenuCommand::RunTop, stayOnTop);
}

// When several items share a command, find returns the first one. The answer is false when the
// command has no item at all.
bool ConsoleMenus::OptionChecked(MenuCommand option) const {
    const auto item = items_.find(option);
    return item != items_.end() && item->second->isChecked();
}

void ConsoleMenus::SetOptionChecked(MenuCommand option, bool checked) {
    const auto item = items_.find(option);
    if (item != items_.end())
        item->second->setChecked(checked);
}

// Example: a restore starting calls (false, false), which turns off the main menus, the guarded
// tray items and the tray backup item. A backup starting calls (false, true), which leaves the
// backup item on and labelled 中止备份. A call with on true always restores 立即备份.
void ConsoleMenus::SetTaskMenus(bool on, bool backingUp) {
    for (QMenu* menu : std::as_const(mainMenus_))
        menu->menuAction()->setEnabled(on);
    for (QAction* item : std::as_const(trayTaskItems_))
        item->setEnabled(on);
    if (on) {
        trayBackup_->setEnabled(true);
        trayBackup_->setText(QStringLiteral("立即备份(&I)"));
    } else if (backingUp) {
        trayBackup_->setEnabled(true);
        trayBackup_->setText(QStringLiteral("中止备份(&S)"));
    } else {
        trayBackup_->setEnabled(false);
    }
}

// Touches only the tray backup item; its label stays as SetTaskMenus last set it.
void ConsoleMenus::SetTrayBackupEnabled(bool on) {
    trayBackup_->setEnabled(on);
}

} // namespace quorvel
