#pragma once

#include <QList>
#include <QObject>

#include <functional>
#include <map>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace quorvel {

// What the items of the console's menus ask for; the main menus and the tray
// menu share the commands they both offer.
enum class MenuCommand {
    RevertDB,
    AutoRun,
    RunMin,
    RunTop,
    Exit,
    Backup,
    Properties,
    Mode,
    DiskCheck,
    Revert,
    Mark,
    Help,
    About,
    ShowConsole,
    TrayBackup,
    History,
};

// The console's menus: the menu bar ("文件", "备份", "恢复", "标签", "帮助")
// and the tray icon's menu, with the options' marks and what a running task
// switches off. Each item has an object name (MMF_…, MMB_…, PM_…).
class ConsoleMenus final : public QObject {
    Q_OBJECT
public:
    // Fills bar; the tray menu belongs to window.
    ConsoleMenus(QMenuBar* bar, QWidget* window);

    // Runs handler (in context) whenever an item of command is chosen.
    void On(MenuCommand command, QObject* context, std::function<void()> handler);

    QMenu* TrayMenu() const { return trayMenu_; }

    // The marks of "软件自启动", "启动后最小化" and "总在最前".
    void ShowOptions(bool autoRun, bool runMinimised, bool stayOnTop);
    bool OptionChecked(MenuCommand option) const;
    void SetOptionChecked(MenuCommand option, bool checked);

    // The menus while a task runs (on false) and after: the main menus and the
    // guarded tray items off; the tray's "立即备份" becomes "中止备份" during a
    // backup and is off during a restore.
    void SetTaskMenus(bool on, bool backingUp);
    // The tray's "立即备份" off while an editing view is open.
    void SetTrayBackupEnabled(bool on);

private:
    QAction* Add(QMenu* menu, MenuCommand command, const QString& text, const QString& name);

    std::multimap<MenuCommand, QAction*> items_;
    QList<QMenu*> mainMenus_;
    QList<QAction*> trayTaskItems_;
    QMenu* trayMenu_ = nullptr;
    QAction* trayBackup_ = nullptr;
};

} // namespace quorvel
