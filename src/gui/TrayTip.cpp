/*
 * Draws a frameless balloon with an information icon, a bold title and text, and places it by the
 * tray icon or in the corner of the free area. The window flags and WA_ShowWithoutActivating keep
 * it from taking focus. The fixed-size layout lets PlaceAt measure it with adjustSize before
 * working out its position. A click anywhere closes it.
 */
#include "gui/TrayTip.h"

#include "gui/Dpi.h"
#include "gui/Resources.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>

namespace quorvel {

namespace {

constexpr int kGap = 6; // between the tip and the icon or the screen edge

} // namespace

TTrayTip::TTrayTip(const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      title_(new QLabel(title, this)), text_(new QLabel(text, this)) {
    // Resources must be registered before the icon is loaded from its :/icons path.
    InitResources();
    setObjectName(QStringLiteral("TTrayTip"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setAutoFillBackground(true);

    auto* icon = new QLabel(this);
    icon->setPixmap(
        QIcon(QStringLiteral(":/icons/information.png")).pixmap(Scaled(32), Scaled(32)));
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    title_->setObjectName(QStringLiteral("TipTitle"));
    text_->setObjectName(QStringLiteral("TipText"));
    for (QLabel* label : {title_, text_})
        label->setForegroundRole(QPalette::ToolTipText);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(Scaled(10), Scaled(8), Scaled(12), Scaled(10));
    layout->setHorizontalSpacing(Scaled(10));
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(title_, 0, 1);
    layout->addWidget(text_, 1, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TTrayTip::PlaceAt(const QRect& anchor, const QRect& screen, const QRect& free) {
    // The size must be up to date before the position is computed from it.
    adjustSize();
    const QSize size = this->size();
    QRect area = free;
    QPoint position;
    if (IsKnownPlace(anchor) && screen.intersects(anchor)) {
        // Above an icon in the lower half of the screen, below one in the upper.
        area = screen;
        position.setX(anchor.center().x() - size.width() / 2);
        // Example: on a screen 0–1079 high the centre y is 539. An icon centred at y 1060 puts the
        // tip above it, with its bottom kGap pixels over the icon's top.
        position.setY(anchor.center().y() > screen.center().y()
                          ? anchor.top() - size.height() - kGap
                          : anchor.bottom() + 1 + kGap);
    } else {
        // Right and bottom are inclusive, hence the +1. With a free right edge of 1919 and a
        // 300-wide tip, x = 1920 − 300 − 6 = 1614.
        position = {free.right() + 1 - size.width() - kGap,
                    free.bottom() + 1 - size.height() - kGap};
    }
    // The tip is clamped into area, which is the screen when anchored and free otherwise, so an
    // icon near an edge cannot push it off.
    position.setX(qBound(area.left(), position.x(), area.right() + 1 - size.width()));
    position.setY(qBound(area.top(), position.y(), area.bottom() + 1 - size.height()));
    move(position);
}

bool TTrayTip::IsKnownPlace(const QRect& icon) {
    return icon.isValid() && !icon.isEmpty() && icon.topLeft() != QPoint(0, 0);
}

void TTrayTip::mousePressEvent(QMouseEvent*) {
    close();
}

void TTrayTip::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::ToolTipText));
    // The rectangle is shrunk by one so the outline's right and bottom lines fall inside the
    // widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace quorvel
