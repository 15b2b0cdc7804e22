#include "gui/DiskLabelImage.h"

#include "disks/DiskRegister.h"
#include "gui/GuiLook.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace quorvel {

namespace {

constexpr int kHeaderTop = 2;
constexpr int kFirstRowTop = 38;
constexpr int kRowHeight = 26;
constexpr int kRowCount = 7;
constexpr int kBottom = kFirstRowTop + kRowCount * kRowHeight; // 220

// Design pixels to device pixels, in integer arithmetic.
class LabelScale {
public:
    explicit LabelScale(int pixelsPerInch) : ppi_(pixelsPerInch > 0 ? pixelsPerInch : 96) {}
    int operator()(int designPixels) const {
        return ppi_ == 96 ? designPixels : ppi_ * designPixels / 96;
    }
    // A font of the given point size, asked for by name; fontconfig stands in
    // a CJK font where it is not installed.
    QFont Font(int points) const {
        QFont font = SongFont();
        font.setPixelSize((points * ppi_ + 36) / 72);
        return font;
    }

private:
    int ppi_;
};

// Text placed by the top left corner of its line, as the label is laid out.
void DrawTextAt(QPainter& painter, int x, int top, const QString& text) {
    painter.drawText(x, top + painter.fontMetrics().ascent(), text);
}

// The same, squeezed sideways where it would reach limit. The columns are
// measured for 宋体, whose digits are half as wide as a Chinese character;
// the faces that stand in for it draw them wider, and no text may run over
// the grid.
void DrawTextBefore(QPainter& painter, int x, int top, int limit, const QString& text) {
    const int width = painter.fontMetrics().horizontalAdvance(text);
    const int room = limit - x;
    if (width <= room || room <= 0) {
        DrawTextAt(painter, x, top, text);
        return;
    }
    painter.save();
    painter.translate(x, top + painter.fontMetrics().ascent());
    painter.scale(qreal(room) / width, 1);
    painter.drawText(0, 0, text);
    painter.restore();
}

void DrawPlaceholder(QPainter& painter, const LabelScale& scale, int side) {
    painter.setFont(scale.Font(9));
    const QString text = QStringLiteral("请在左面的列表中选取");
    const QFontMetrics metrics = painter.fontMetrics();
    DrawTextAt(painter, (side - metrics.horizontalAdvance(text)) / 2, (side - metrics.height()) / 2,
               text);
}

void DrawLabel(QPainter& painter, const LabelScale& scale, const QStringList& texts) {
    const int w = kDiskLabelDesignSize;
    const int left = scale(2);
    const int right = scale(w - 2);
    const int bottom = scale(kBottom);
    const int column = scale(w / 2 - 12);

    painter.drawLine(left, scale(kHeaderTop), right, scale(kHeaderTop));
    painter.setFont(scale.Font(14));
    DrawTextBefore(painter, scale(8), scale(12), right - 1,
                   QStringLiteral("磁盘编号：") + texts[0]);

    painter.setFont(scale.Font(8));
    const int textHeight = painter.fontMetrics().height();
    const QStringList captions = DiskLabelCaptions();
    for (int i = 0; i <= kRowCount; ++i) {
        const int y = scale(kFirstRowTop + kRowHeight * i);
        painter.drawLine(left, y, right, y);
    }
    for (int i = 1; i <= kRowCount; ++i) {
        const int rowTop = scale(kFirstRowTop + kRowHeight * (i - 1));
        const int y = rowTop + (scale(kRowHeight) - textHeight) / 2;
        DrawTextBefore(painter, scale(6), y, column - 1, captions[i]);
        DrawTextBefore(painter, scale(w / 2 - 8), y, right - 1, texts[i]);
    }

    painter.drawLine(left, scale(kHeaderTop), left, bottom);
    painter.drawLine(right, scale(kHeaderTop), right, bottom);
    painter.drawLine(column, scale(kFirstRowTop), column, bottom);
}

} // namespace

int DiskLabelSize(int pixelsPerInch) {
    return LabelScale(pixelsPerInch)(kDiskLabelDesignSize);
}

QImage DrawDiskLabel(const QStringList& texts, int pixelsPerInch) {
    const LabelScale scale(pixelsPerInch);
    const int side = scale(kDiskLabelDesignSize);
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 0)); // one device pixel at any scale
    if (texts.size() == kDiskLabelTextCount)
        DrawLabel(painter, scale, texts);
    else
        DrawPlaceholder(painter, scale, side);
    return image;
}

} // namespace quorvel
