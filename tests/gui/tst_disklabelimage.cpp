/*
 * Checks DrawDiskLabel and DiskLabelSize by reading pixels back: a pixel counts as ink when its
 * grey value is below 128, and ink is counted over rectangles. labelGrid compares the ruled box
 * against fixed edge and line coordinates for each resolution, using eight sample texts with one
 * emptied and one made far too wide. placeholder draws from no texts or too few and expects one
 * centred line of ink with no box around it.
 */
#include "engine/TextForms.h"
#include "gui/DiskLabelImage.h"

#include <QImage>
#include <QTest>

using namespace quorvel;

namespace {

bool Dark(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < 128;
}

// The loops include QRect's bottom and right, so QRect(x, y, w, h) covers exactly w by h pixels.
int DarkPixels(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += Dark(image, x, y) ? 1 : 0;
    return count;
}

// Text 0 stands in the header band and texts 1 to 7 as the values of rows 1 to 7, as labelGrid
// checks with text 4 left empty; placeholder's "too few texts" row keeps only the first seven.
QStringList SampleTexts() {
    return {"0007", "0A1B-2C3D",    "2023-01-02 03:04:05",     "2024-05-06 07:08:09",
            "42",   SizeText(1536), SizeText(qint64(3) << 30), SizeText(1 << 20)};
}

} // namespace

// The label image of the disk view.
class TestDiskLabelImage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void labelGrid_data();
    void labelGrid();
    void placeholder_data();
    void placeholder();
};

// Each row holds the expected coordinates for one resolution. At 96 ppi the header band is 36
// pixels high (2 to 38) and each row 26 (38 to 64). The 144 ppi figures are these times 1.5, for
// example 54 and 39.
void TestDiskLabelImage::labelGrid_data() {
    QTest::addColumn<int>("ppi");
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("left"); // the box's left and right edges
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("column");      // the line between captions and values
    QTest::addColumn<QList<int>>("rows"); // header top, then the eight row lines
    QTest::newRow("96") << 96 << 221 << 2 << 219 << 98
                        << QList<int>{2, 38, 64, 90, 116, 142, 168, 194, 220};
    QTest::newRow("144") << 144 << 331 << 3 << 328 << 147
                         << QList<int>{3, 57, 96, 135, 174, 213, 252, 291, 330};
}

void TestDiskLabelImage::labelGrid() {
    QFETCH(int, ppi);
    QFETCH(int, side);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, column);
    QFETCH(QList<int>, rows);
    QStringList texts = SampleTexts();
    texts[4].clear();            // an empty value leaves its cell empty
    texts[6] = QString(40, '8'); // one far wider than its cell is narrowed into it

    const QImage image = DrawDiskLabel(texts, ppi);
    QCOMPARE(image.size(), QSize(side, side));
    QCOMPARE(DiskLabelSize(ppi), side);
    for (int y : rows)
        for (int x = left; x <= right; ++x)
            QVERIFY2(Dark(image, x, y), qPrintable(QString("row line at %1,%2").arg(x).arg(y)));
    // Both side edges are dark on every line of the box. The column line is dark from the first
    // row line down, but light inside the header band.
    for (int y = rows.first(); y <= rows.last(); ++y) {
        QVERIFY(Dark(image, left, y) && Dark(image, right, y));
        if (y >= rows[1])
            QVERIFY(Dark(image, column, y));
        else if (y > rows.first())
            QVERIFY2(!Dark(image, column, y), "the column line starts below the header band");
    }
    // Texts end inside their cells, whatever face stands in for 宋体.
    for (int y = rows[1] + 1; y < rows.last(); ++y)
        QVERIFY2(rows.contains(y) || (!Dark(image, column - 1, y) && !Dark(image, right - 1, y)),
                 qPrintable(QString("text on a line at y %1").arg(y)));
    // Nothing outside the box.
    QCOMPARE(DarkPixels(image, QRect(0, 0, side, left)), 0);
    // The strip above the box uses height left because the top line equals the left edge in both
    // data rows (2 and 3). Together with the strips left and right of the box, it must hold no
    // ink.
    QCOMPARE(DarkPixels(image, QRect(0, 0, left, side)), 0);
    QCOMPARE(DarkPixels(image, QRect(right + 1, 0, side - right - 1, side)), 0);

    // The number in the header band, a caption and a value in every row.
    QVERIFY(DarkPixels(image,
                       QRect(QPoint(left + 1, rows[0] + 1), QPoint(right - 1, rows[1] - 1))) > 20);
    // Each cell lies one pixel inside its lines, with the caption between left and column and the
    // value between column and right. More than ten dark pixels counts as text drawn, and row 4's
    // value must stay blank.
    for (int i = 1; i <= 7; ++i) {
        const QRect caption(QPoint(left + 1, rows[i] + 1), QPoint(column - 1, rows[i + 1] - 1));
        const QRect value(QPoint(column + 1, rows[i] + 1), QPoint(right - 1, rows[i + 1] - 1));
        QVERIFY2(DarkPixels(image, caption) > 10, qPrintable(QString("caption %1").arg(i)));
        if (i == 4)
            QCOMPARE(DarkPixels(image, value), 0);
        else
            QVERIFY2(DarkPixels(image, value) > 10, qPrintable(QString("value %1").arg(i)));
    }
}

void TestDiskLabelImage::placeholder_data() {
    QTest::addColumn<int>("ppi");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("none, 96") << 96 << QStringList();
    QTest::newRow("none, 144") << 144 << QStringList();
    QTest::newRow("too few texts") << 96 << SampleTexts().mid(0, 7);
}

void TestDiskLabelImage::placeholder() {
    QFETCH(int, ppi);
    QFETCH(QStringList, texts);
    const QImage image = DrawDiskLabel(texts, ppi);
    QRect ink;
    // ink grows by union to the bounding rectangle of every dark pixel.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Dark(image, x, y))
                ink |= QRect(x, y, 1, 1);
    QVERIFY(!ink.isEmpty());
    const int side = DiskLabelSize(ppi);
    // side / 20 allows 11 pixels at 96 ppi (side 221) and 16 at 144 ppi (side 331).
    const int tolerance = side / 20;
    QVERIFY2(qAbs(ink.center().x() - side / 2) <= tolerance, qPrintable(QString::number(ink.x())));
    QVERIFY2(qAbs(ink.center().y() - side / 2) <= tolerance, qPrintable(QString::number(ink.y())));
    // At 96 ppi the ink must be wider than 73 pixels and lower than 27, which box lines would
    // exceed.
    QVERIFY(ink.width() > side / 3);  // one line of ten characters …
    QVERIFY(ink.height() < side / 8); // … and no box around it
}

QTEST_MAIN(TestDiskLabelImage)
#include "tst_disklabelimage.moc"
