#include "gui/ConsoleTray.h"

#include "gui/TrayTip.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

namespace quorvel {

ConsoleTray::ConsoleTray(QMenu* menu, QObject* parent)
    : QObject(parent), menu_(menu), tipTimer_(new QTimer(this)), clickTimer_(new QTimer(this)) {
    clickTimer_->setSingleShot(true);
    connect(clickTimer_, &QTimer::timeout, this, &ConsoleTray::clicked);
    tipTimer_->setInterval(100);
    connect(tipTimer_, &QTimer::timeout, this, &ConsoleTray::PlaceTip);
    const QLatin1StringView files[] = {
        QLatin1StringView(":/icons/app.png"), QLatin1StringView(":/icons/information.png"),
        QLatin1StringView(":/icons/state1.png"), QLatin1StringView(":/icons/state2.png")};
    for (std::size_t i = 0; i < icons_.size(); ++i)
        icons_[i] = QIcon(QString(files[i])); // a missing one stays empty
}

ConsoleTray::~ConsoleTray() {
    delete welcomeTip_;
}

void ConsoleTray::Show(int picture, const QString& hint) {
    if (icon_)
        return;
    icon_ = new QSystemTrayIcon(this);
    icon_->setContextMenu(menu_);
    // The right button opens the icon's own context menu. A left click
    // opens the menu too, but only once the time for a second click has
    // passed: the first click of a double click must not open a menu that
    // then takes the second click.
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) {
                    clickTimer_->start(QApplication::doubleClickInterval());
                } else if (reason == QSystemTrayIcon::DoubleClick) {
                    clickTimer_->stop();
                    Q_EMIT activationRequested();
                }
            });
    Refresh(picture, hint);
    icon_->show();
}

void ConsoleTray::Hide() {
    if (icon_)
        icon_->hide();
}

void ConsoleTray::Refresh(int picture, const QString& hint) {
    if (!icon_)
        return;
    icon_->setIcon(icons_[std::size_t(qBound(0, picture, 3))]);
    icon_->setToolTip(hint);
}

QScreen* ConsoleTray::Screen() const {
    if (icon_) {
        const QRect place = icon_->geometry();
        if (place.isValid() && !place.isEmpty())
            if (QScreen* screen = QGuiApplication::screenAt(place.center()))
                return screen;
    }
    return QGuiApplication::primaryScreen();
}

void ConsoleTray::showNotification(const QString& title, const QString& text) {
    if (!welcomeTip_)
        welcomeTip_ = new TTrayTip(title, text);
    tipWaits_ = 0;
    PlaceTip();
    // The icon is embedded in the tray a moment later: the tip follows it.
    tipTimer_->start();
}

void ConsoleTray::PlaceTip() {
    if (!welcomeTip_) {
        tipTimer_->stop();
        return;
    }
    const QRect place = icon_ ? icon_->geometry() : QRect();
    // Shown once the icon's place is known; at the corner where trays usually
    // are when the tray does not tell it within half a second.
    if (!TTrayTip::IsKnownPlace(place) && ++tipWaits_ < 5 && !welcomeTip_->isVisible())
        return;
    const QScreen* display = Screen();
    if (!display)
        return;
    welcomeTip_->PlaceAt(place, display->geometry(), display->availableGeometry());
    welcomeTip_->show();
}

void ConsoleTray::ClearNotification() {
    tipTimer_->stop();
    delete welcomeTip_;
}

} // namespace quorvel
