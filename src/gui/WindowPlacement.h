#pragma once

#include "engine/WindowStacking.h"

#include <QMargins>
#include <QObject>
#include <QSize>

#include <QPoint>

#include <functional>
#include <optional>

class QScreen;
class QTimer;
class QWidget;

namespace quorvel {

// Where the console sits: its outer frame of the design's size, in the lower
// right corner of the screen that holds the tray, placed again once the
// window manager has framed it; and the stay-on-top option, set aside while
// a modal dialog is up.
class WindowPlacement final : public QObject, public WindowStacking {
    Q_OBJECT
public:
    // screen: where the tray is; onTop: whether the user wants it on top.
    WindowPlacement(QWidget* window, std::function<QScreen*()> screen, std::function<bool()> onTop);

    // The outer frame's size at a screen's pixels per inch.
    static QSize WindowSizeFor(int pixelsPerInch);

    void SizeWindow();
    void PlaceWindow();
    // Placed now, and again once the window manager has framed the window.
    void PlaceAndWatchForFrame();
    void ApplyStayOnTop(bool onTop);
    // Whether the window's flags are being set (before it exists).
    bool ChangingFlags() const { return changingFlags_; }

    // Out of the way of a modal dialog, then back to the stay-on-top option.
    void MakeNormalWindow() override;
    void RestoreStayOnTop() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMargins FrameMargins() const;
    // Where the frame's top left corner belongs; none without a screen.
    std::optional<QPoint> Corner() const;
    void WatchForFrame();

    QWidget* window_;
    std::function<QScreen*()> screen_;
    std::function<bool()> onTop_;
    QTimer* frameTimer_;
    int frameChecks_ = 0;
    int settledChecks_ = 0; // checks that found the frame in its corner
    bool changingFlags_ = false;
};

} // namespace quorvel
