/*
 * Keeps a path's full text and redraws it elided in the middle whenever the text or the width
 * changes; the full text doubles as the tooltip.
 */
#include "gui/ElidedLabel.h"

#include <QResizeEvent>

namespace quorvel {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // An Ignored horizontal policy lets the layout give any width, regardless of the hints.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::SetFullText(const QString& text) {
    fullText_ = text;
    setToolTip(text);
    Elide();
}

QSize ElidedLabel::minimumSizeHint() const {
    // Zero width in both hints keeps a long path from widening the layout; only the height is
    // passed on.
    return {0, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const {
    return {0, QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void ElidedLabel::Elide() {
    // Margin and indent are taken off both sides; a negative room is clamped to 0 before eliding.
    const int room = contentsRect().width() - 2 * margin() - 2 * qMax(indent(), 0);
    setText(fontMetrics().elidedText(fullText_, Qt::ElideMiddle, qMax(room, 0)));
}

} // namespace quorvel
