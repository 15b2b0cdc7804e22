/*
 * A borderless, always-on-top notification that a 10 ms timer slides up from below the screen's
 * bottom edge one pixel per tick, rests for 400 ticks and slides down again before closing. Its
 * children sit at fixed scaled positions with no layout, and eight thin strips draw a double
 * border. An event filter on every child turns mouse movement into a longer rest and clicks into
 * closing. ShowNotification builds one, fills its three texts and shows it.
 */
#include "gui/PushForm.h"

#include "gui/Dpi.h"

#include "gui/GuiLook.h"
#include "gui/Resources.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <algorithm>

namespace quorvel {

namespace {

QRect ScreenArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

void Colour(QWidget* widget, const QColor& colour) {
    // Without automatic fill, the Window colour set here would not be painted behind the widget.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

} // namespace

QSize TPushForm::SizeFor(int ppi) {
    // At 96 pixels per inch this is the base size; otherwise it is scaled, e.g. 144 gives 279 ×
    // 192.
    if (ppi == 96)
        return {186, 128};
    return {ppi * 186 / 96, ppi * 128 / 96};
}

TPushForm::TPushForm(QWidget* parent)
    // Left alone by the window manager (override-redirect on X): no frame,
    // no taskbar entry, no focus taken, and no window manager that keeps it
    // inside the screen, so it can start below the bottom edge and slide.
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint),
      panelMain_(new QFrame(this)), image_(new QLabel(panelMain_)),
      labelLogo_(new QLabel(panelMain_)), label2_(new QLabel(panelMain_)),
      label3_(new QLabel(panelMain_)), staticText_(new QLabel(panelMain_)),
      timer_(new QTimer(this)) {
    InitResources();
    setObjectName(QStringLiteral("TPushForm"));
    setAttribute(Qt::WA_ShowWithoutActivating);

    panelMain_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Colour(panelMain_, QColor(240, 240, 240));
    QFont font = SongFont();
    font.setPixelSize(Scaled(12));
    panelMain_->setFont(font);

    image_->setPixmap(QIcon(QStringLiteral(":/icons/app.png")).pixmap(Scaled(32), Scaled(32)));
    image_->setGeometry(Scaled(14), Scaled(12), Scaled(32), Scaled(32));

    QFont logoFont(QStringLiteral("幼圆"));
    logoFont.setPixelSize(Scaled(12));
    logoFont.setBold(true);
    labelLogo_->setFont(logoFont);
    SetColour(labelLogo_, QPalette::WindowText, kMaroon);
    labelLogo_->setText(QStringLiteral("Quorvel Backup 3.0"));
    labelLogo_->move(Scaled(48), Scaled(20));
    labelLogo_->adjustSize();
    // The fallback for the logo's round font may be wider; keep it inside the frame.
    const int room = SizeFor(PixelsPerInch()).width() - Scaled(48) - 10;
    while (labelLogo_->width() > room && logoFont.pixelSize() > 8) {
        logoFont.setPixelSize(logoFont.pixelSize() - 1);
        labelLogo_->setFont(logoFont);
        labelLogo_->adjustSize();
    }

    label2_->move(Scaled(15), Scaled(48));
    label3_->move(Scaled(15), Scaled(64));
    staticText_->setGeometry(Scaled(16), Scaled(80), Scaled(157), Scaled(35));
    staticText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    staticText_->setWordWrap(true);

    for (std::size_t i = 0; i < strips_.size(); ++i) {
        strips_[i] = new QWidget(panelMain_);
        Colour(strips_[i], i < 4 ? QColor(172, 222, 172) : QColor(94, 109, 140));
    }

    // Movement anywhere keeps the popup up; clicks close it except on the strips.
    QList<QWidget*> watched = {panelMain_, image_, labelLogo_, label2_, label3_, staticText_};
    for (QWidget* strip : strips_)
        watched.append(strip);
    for (QWidget* widget : watched) {
        widget->setMouseTracking(true);
        widget->installEventFilter(this);
    }

    resize(SizeFor(PixelsPerInch()));
    const QRect screen = ScreenArea();
    // The popup starts 20 px from the right edge with its top on the bottom edge, just out of
    // sight.
    move(screen.x() + screen.width() - width() - 20, screen.y() + screen.height());

    // At 10 ms per tick, each tick is a one-pixel step, and the 400 resting ticks last about four
    // seconds.
    timer_->setInterval(10);
    connect(timer_, &QTimer::timeout, this, &TPushForm::TimerTimer);
}

int TPushForm::ScreenBottom() const {
    const QRect screen = ScreenArea();
    return screen.y() + screen.height();
}

int TPushForm::RestTop() const {
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // The resting top leaves a title bar's height plus 10 px between the popup and the bottom
    // edge.
    return ScreenBottom() - height() - (caption + 10);
}

void TPushForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_->start();
}

void TPushForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    panelMain_->setGeometry(rect());
    PanelMainResize();
}

void TPushForm::PanelMainResize() {
    const int w = width();
    const int h = height();
    // Outer strips are 4 px wide at a 4 px inset, inner ones 2 px wide at a 7 px inset; at a width
    // of 186 the right outer strip sits at x 178.
    strips_[0]->setGeometry(4, 4, 4, h - 8);
    strips_[1]->setGeometry(w - 8, 4, 4, h - 8);
    strips_[2]->setGeometry(4, 4, w - 8, 4);
    strips_[3]->setGeometry(4, h - 8, w - 8, 4);
    strips_[4]->setGeometry(7, 7, 2, h - 14);
    strips_[5]->setGeometry(7, 7, w - 14, 2);
    strips_[6]->setGeometry(w - 9, 7, 2, h - 14);
    strips_[7]->setGeometry(7, h - 9, w - 14, 2);
}

void TPushForm::TimerTimer() {
    switch (phase) {
    case SlidingUp:
        move(x(), y() - 1);
        // An overshoot by one pixel is snapped back to RestTop.
        if (y() < RestTop()) {
            move(x(), RestTop());
            phase = Resting;
        }
        break;
    case Resting:
        // Only the resting phase counts ticks. A mouse move sets restTicks back to 0, so while
        // resting it restarts the 400 ticks.
        if (++restTicks > 400)
            phase = SlidingDown;
        break;
    default:
        move(x(), y() + 1);
        // Once the popup is fully below the bottom edge, the timer stops and the popup closes.
        if (y() > ScreenBottom()) {
            move(x(), ScreenBottom());
            timer_->stop();
            close();
        }
        break;
    }
}

void TPushForm::PanelMainClick() {
    timer_->stop();
    close();
}

void TPushForm::PanelMainMouseMove() {
    restTicks = 0;
}

bool TPushForm::eventFilter(QObject* watched, QEvent* event) {
    const bool strip = std::find(strips_.cbegin(), strips_.cend(), watched) != strips_.cend();
    switch (event->type()) {
    case QEvent::MouseMove:
        PanelMainMouseMove();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A strip swallows its click; everything else closes the popup.
        if (!strip)
            PanelMainClick();
        // Presses and double clicks are both consumed, whether or not they close the popup.
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

QPointer<TPushForm> ShowNotification(const QString& line1, const QString& line2,
                                     const QString& text) {
    // A top-level of its own that deletes itself once closed.
    auto* popup = new TPushForm;
    // The popup has no parent, so deletion on close is what frees it; the returned QPointer turns
    // null then.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->Label2()->setText(line1);
    // The labels are only moved, not laid out, so each one is sized to its text.
    popup->Label2()->adjustSize();
    popup->Label3()->setText(line2);
    popup->Label3()->adjustSize();
    popup->StaticText()->setText(text);
    popup->show();
    return popup;
}

} // namespace quorvel
