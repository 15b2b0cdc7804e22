#include "gui/PathField.h"

#include <QStyle>
#include <QStyleOptionFrame>

namespace quorvel {

PathField::PathField(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
}

void PathField::SetPath(const QString& path) {
    path_ = path;
    setToolTip(path);
    Elide();
}

void PathField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    Elide();
}

void PathField::Elide() {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect inside = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    // The field keeps a little room of its own on each side of the text.
    const int room = inside.width() - margins.left() - margins.right() - 4;
    setText(fontMetrics().elidedText(path_, Qt::ElideMiddle, qMax(room, 0)));
    setCursorPosition(0);
}

} // namespace quorvel
