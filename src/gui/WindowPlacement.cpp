#include "gui/WindowPlacement.h"

#include "gui/Dpi.h"
#include "gui/WaylandSession.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <optional>
#include <utility>

namespace quorvel {

WindowPlacement::WindowPlacement(QWidget* window, std::function<QScreen*()> screen,
                                 std::function<bool()> onTop)
    : QObject(window), window_(window), screen_(std::move(screen)), onTop_(std::move(onTop)),
      frameTimer_(new QTimer(this)) {
    frameTimer_->setInterval(50);
    connect(frameTimer_, &QTimer::timeout, this, &WindowPlacement::WatchForFrame);
    window_->installEventFilter(this);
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

std::optional<QPoint> WindowPlacement::Corner() const {
    const QScreen* display = screen_();
    if (!display)
        return std::nullopt;
    const QRect area = display->geometry();
    const QSize outer = WindowSizeFor(PixelsPerInch());
    return QPoint(area.x() + area.width() - outer.width() - 40,
                  area.y() + area.height() - outer.height() - 60);
}

void WindowPlacement::PlaceWindow() {
    SizeWindow();
    // A Wayland compositor places its clients' windows itself.
    if (IsWaylandSession())
        return;
    if (const std::optional<QPoint> corner = Corner())
        window_->move(*corner);
}

void WindowPlacement::PlaceAndWatchForFrame() {
    PlaceWindow();
    if (IsWaylandSession())
        return;
    // Placed again once the window manager has framed it, and until the
    // frame sits in its corner: a window shown again may be placed with the
    // frame of before for a moment, and one given back its frame after a
    // maximise may be without one for a while.
    frameChecks_ = 0;
    settledChecks_ = 0;
    frameTimer_->start();
}

void WindowPlacement::WatchForFrame() {
    // Framed by the window manager after it was placed: size and place the
    // frame again, now that its width is known. No frame within five seconds:
    // there is no window manager that draws one.
    if (window_->isVisible() && !FrameMargins().isNull()) {
        PlaceWindow();
        const std::optional<QPoint> corner = Corner();
        if (!corner || (window_->frameGeometry().topLeft() == *corner && ++settledChecks_ >= 2)) {
            frameTimer_->stop();
            return;
        }
    }
    if (++frameChecks_ >= 100)
        frameTimer_->stop();
}

void WindowPlacement::ApplyStayOnTop(bool onTop) {
    // Wayland has no stay-on-top for clients; changing the flag would only
    // hide the console and let the compositor put it somewhere else.
    if (IsWaylandSession())
        return;
    if (bool(window_->windowFlags() & Qt::WindowStaysOnTopHint) == onTop)
        return;
    Qt::WindowFlags flags = window_->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    if (QWindow* handle = window_->windowHandle()) {
        // The window already exists: only its stacking state changes, in
        // place. Setting the widget's flags would unmap the window and map it
        // again, and the window manager would frame and place it anew, a
        // little off each time.
        window_->overrideWindowFlags(flags);
        handle->setFlags(flags);
        return;
    }
    changingFlags_ = true;
    window_->setWindowFlags(flags);
    changingFlags_ = false;
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event) {
    // A fixed-size window: a maximise or full screen asked of the window
    // manager (a double click on the caption, a key of its own) is undone.
    if (watched == window_ && event->type() == QEvent::WindowStateChange &&
        (window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        QTimer::singleShot(0, this, [this] {
            if (!(window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
                return;
            window_->setWindowState(window_->windowState() &
                                    ~(Qt::WindowMaximized | Qt::WindowFullScreen));
            // Sized and placed again once the window manager has given the
            // window its frame back, however long a busy one takes.
            PlaceAndWatchForFrame();
        });
    return QObject::eventFilter(watched, event);
}

void WindowPlacement::MakeNormalWindow() {
    ApplyStayOnTop(false);
}

void WindowPlacement::RestoreStayOnTop() {
    ApplyStayOnTop(onTop_());
}

} // namespace quorvel
