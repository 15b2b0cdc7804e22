#include "gui/WindowPlacement.h"

#include "gui/Dpi.h"
#include "gui/WaylandSession.h"

#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace quorvel {

WindowPlacement::WindowPlacement(QWidget* window, std::function<QScreen*()> screen,
                                 std::function<bool()> onTop)
    : QObject(window), window_(window), screen_(std::move(screen)), onTop_(std::move(onTop)),
      frameTimer_(new QTimer(this)) {
    frameTimer_->setInterval(50);
    connect(frameTimer_, &QTimer::timeout, this, &WindowPlacement::WatchForFrame);
}

QSize WindowPlacement::WindowSizeFor(int ppi) {
    if (ppi == 96)
        return {420, 370};
    return {ppi * 420 / 96, ppi * 370 / 96};
}

QMargins WindowPlacement::FrameMargins() const {
    const QWindow* handle = window_->windowHandle();
    return handle && window_->isVisible() ? handle->frameMargins() : QMargins();
}

void WindowPlacement::SizeWindow() {
    // The design's size is the outer frame's; the client area is what is
    // left inside the frame the window manager draws.
    const QSize outer = WindowSizeFor(PixelsPerInch());
    const QMargins frame = FrameMargins();
    window_->setFixedSize(outer.width() - frame.left() - frame.right(),
                          outer.height() - frame.top() - frame.bottom());
}

void WindowPlacement::PlaceWindow() {
    SizeWindow();
    // A Wayland compositor places its clients' windows itself.
    if (IsWaylandSession())
        return;
    const QScreen* display = screen_();
    if (!display)
        return;
    const QRect area = display->geometry();
    const QSize outer = WindowSizeFor(PixelsPerInch());
    window_->move(area.x() + area.width() - outer.width() - 40,
                  area.y() + area.height() - outer.height() - 60);
}

void WindowPlacement::PlaceAndWatchForFrame() {
    PlaceWindow();
    // Not framed yet: placed again once the window manager has framed it.
    frameChecks_ = 0;
    if (FrameMargins().isNull())
        frameTimer_->start();
}

void WindowPlacement::WatchForFrame() {
    // Framed by the window manager after it was placed: size and place the
    // frame again, now that its width is known. No frame within two seconds:
    // there is no window manager that draws one.
    if (window_->isVisible() && !FrameMargins().isNull()) {
        frameTimer_->stop();
        PlaceWindow();
    } else if (++frameChecks_ >= 40) {
        frameTimer_->stop();
    }
}

void WindowPlacement::ApplyStayOnTop(bool onTop) {
    // Wayland has no stay-on-top for clients; changing the flag would only
    // hide the console and let the compositor put it somewhere else.
    if (IsWaylandSession())
        return;
    if (bool(window_->windowFlags() & Qt::WindowStaysOnTopHint) == onTop)
        return;
    const bool visible = window_->isVisible();
    const QPoint position = window_->pos();
    changingFlags_ = true;
    window_->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible) {
        window_->move(position);
        window_->show();
    }
    changingFlags_ = false;
}

void WindowPlacement::MakeNormalWindow() {
    ApplyStayOnTop(false);
}

void WindowPlacement::RestoreStayOnTop() {
    ApplyStayOnTop(onTop_());
}

} // namespace quorvel
