#include "gui/ConsoleStatusBar.h"

#include "gui/Dpi.h"

#include <QDateTime>
#include <QLabel>

namespace quorvel {

ConsoleStatusBar::ConsoleStatusBar(QWidget* parent) : QStatusBar(parent) {
    // The view's line up to its designed width; the clock gets the room its
    // text really needs in the font in use, so neither is cut off.
    view_ = new QLabel(this);
    view_->setObjectName(QStringLiteral("StatusView"));
    view_->setMaximumWidth(Scaled(280));
    view_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    clock_ = new QLabel(this);
    clock_->setObjectName(QStringLiteral("StatusClock"));
    clock_->setAlignment(Qt::AlignCenter);
    clock_->setMinimumWidth(qMax(
        Scaled(50), clock_->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) +
                        Scaled(8)));
    addWidget(view_, 1);
    addPermanentWidget(clock_);
    setSizeGripEnabled(false);
}

QString ConsoleStatusBar::ViewText() const {
    return view_->text();
}

void ConsoleStatusBar::SetViewText(const QString& text) {
    view_->setText(text);
}

void ConsoleStatusBar::ShowTime(const QDateTime& now) {
    clock_->setText(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

} // namespace quorvel
