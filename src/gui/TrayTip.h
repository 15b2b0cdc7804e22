#pragma once

#include <QWidget>

class QLabel;

namespace quorvel {

// A small balloon of the program's own, shown beside the tray icon instead of
// the system's balloon, which Qt can neither place before the icon has been
// embedded nor always withdraw. A click closes it.
class TTrayTip final : public QWidget {
    Q_OBJECT
public:
    TTrayTip(const QString& title, const QString& text, QWidget* parent = nullptr);

    // Puts the tip next to anchor (the tray icon) on screen (the screen that
    // holds it); without an anchor on that screen, in the lower right corner
    // of free (the screen less its panels), where trays usually are.
    void PlaceAt(const QRect& anchor, const QRect& screen, const QRect& free);

    // Whether a tray icon's geometry says where it is: an icon not embedded
    // in the tray yet reports a small square at the origin.
    static bool IsKnownPlace(const QRect& icon);

    QLabel* Title() const { return title_; }
    QLabel* Text() const { return text_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_;
    QLabel* text_;
};

} // namespace quorvel
