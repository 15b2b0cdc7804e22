#pragma once

#include "gui/Dpi.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace quorvel {

// The console's look, shared by its views and dialogs: the cream ground, the
// maroon text and the 宋体 face.

inline const QColor kCream(255, 251, 240);
inline const QColor kMaroon(128, 0, 0);

inline QFont SongFont() {
    return QFont(QStringLiteral("宋体"));
}

// One colour of a widget's palette.
inline void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// A panel or dialog drawn on the cream ground.
inline void FillCream(QWidget* widget) {
    widget->setAutoFillBackground(true);
    SetColour(widget, QPalette::Window, kCream);
}

inline QLabel* MaroonLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    SetColour(label, QPalette::WindowText, kMaroon);
    return label;
}

// A dialog of the design's fixed size (in 96-dpi pixels) with a title and a
// close button only, on the cream ground.
inline void SetUpFixedDialog(QDialog* dialog, int width, int height,
                             Qt::WindowFlags extra = Qt::MSWindowsFixedSizeDialogHint) {
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | extra);
    dialog->setFixedSize(Scaled(width), Scaled(height));
    FillCream(dialog);
}

} // namespace quorvel
