#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>

#include <array>

class QMenu;
class QScreen;
class QSystemTrayIcon;
class QTimer;

namespace quorvel {

class TTrayTip;

// The console's place in the desktop's tray: the icon with its menu, picture
// and hint, and the welcome balloon shown beside it until the first tick.
class ConsoleTray final : public QObject {
    Q_OBJECT
public:
    // menu is the icon's context menu; the caller builds and owns it.
    ConsoleTray(QMenu* menu, QObject* parent = nullptr);
    ~ConsoleTray() override;

    QMenu* menu() const { return menu_; }
    QIcon AppIcon() const { return icons_[0]; }
    // The icon in the tray; nullptr until Show().
    QSystemTrayIcon* Icon() const { return icon_; }
    TTrayTip* WelcomeTip() const { return welcomeTip_; }

    // The icon in the tray with its picture and hint.
    void Show(int picture, const QString& hint);
    void Hide();
    // The picture (by its number, 0 to 3) and the hint.
    void Refresh(int picture, const QString& hint);
    // The screen that holds the icon; the primary one while it is unknown.
    QScreen* Screen() const;

    // The welcome balloon beside the icon, placed once the icon's place is
    // known (or at the usual corner after half a second).
    void showNotification(const QString& title, const QString& text);
    void ClearNotification();

Q_SIGNALS:
    // A single click on the icon (no second one followed): the menu is wanted.
    void clicked();
    // A double click: the console is wanted.
    void activationRequested();

private:
    void PlaceTip();

    QMenu* menu_;
    std::array<QIcon, 4> icons_;
    QSystemTrayIcon* icon_ = nullptr;
    QTimer* tipTimer_;
    QTimer* clickTimer_; // waits for a second click before a single click counts
    QPointer<TTrayTip> welcomeTip_;
    int tipWaits_ = 0;
};

} // namespace quorvel
