#include "gui/WholeFrame.h"

#include <QAbstractScrollArea>

namespace quorvel {

void KeepWholeFrame(QAbstractScrollArea* area) {
    // The style's frame colour, drawn as a border of one device-independent
    // pixel that the style sheet engine keeps inside the widget.
    const QColor line = area->palette().color(QPalette::Window).darker(140).lighter(108);
    area->setProperty("wholeFrame", true);
    area->setStyleSheet(
        QStringLiteral("*[wholeFrame=\"true\"] { border: 1px solid %1; }").arg(line.name()));
}

} // namespace quorvel
