/*
 * Shows the disks registered as holding backup data in a two-column list and, beside it, the label
 * image of the selected disk. FillDiskList rereads the register through the volume table and
 * resets the picture to the placeholder; a selection reads that disk's label texts by the number
 * kept in the item and redraws. The label is drawn at the widget's pixels per inch times its
 * device pixel ratio, then shown at its logical size, so it stays sharp on dense screens. The
 * print button exists but stays hidden.
 */
#include "gui/DiskLabelView.h"

#include "disks/DiskRegister.h"
#include "gui/DiskLabelImage.h"
#include "gui/Dpi.h"
#include "platform/ErrorText.h"
#include "platform/LogFiles.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace quorvel {

namespace {

// A tree widget draws no grid; each cell draws its right and bottom edge in
// the colour the style gives table grids.
class GridLineDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints the ordinary cell first, then only its right and bottom edges, so each shared edge is
    // drawn once between neighbours.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        // The style hint answers the colour as an int, read back here as a QRgb with its alpha.
        const QColor color = QColor::fromRgba(
            QRgb(style->styleHint(QStyle::SH_Table_GridLineColor, &option, widget)));
        // Saving and restoring keeps this pen from reaching later cells' painting.
        painter->save();
        painter->setPen(color);
        const QRect r = option.rect;
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
};

} // namespace

// All child widgets are made in the initializer list; the image label is a child of the frame it
// sits in.
TDiskLabelView::TDiskLabelView(const VolumeTable& volumes, QWidget* parent)
    : QWidget(parent), volumes_(volumes),
      label18_(new QLabel(QStringLiteral("您的备份数据存在于以下磁盘中："), this)),
      label19_(
          new QLabel(QStringLiteral("（选中一个磁盘，将在右侧显示磁盘标签的详细信息）"), this)),
      listViewDisk_(new QTreeWidget(this)), panelMark_(new QFrame(this)),
      imageDraw_(new QLabel(panelMark_)),
      buttonPrint_(new QPushButton(QStringLiteral("打印"), this)) {
    label18_->setObjectName(QStringLiteral("Label18"));
    label19_->setObjectName(QStringLiteral("Label19"));

    listViewDisk_->setObjectName(QStringLiteral("ListViewDisk"));
    listViewDisk_->setHeaderLabels({QStringLiteral("标签编号"), QStringLiteral("状态")});
    listViewDisk_->setColumnWidth(0, Scaled(65));
    listViewDisk_->setColumnWidth(1, Scaled(80));
    // A long mount point keeps its end (the disk's name) in view; whole in the tooltip.
    listViewDisk_->setTextElideMode(Qt::ElideMiddle);
    listViewDisk_->setRootIsDecorated(false);
    listViewDisk_->setItemsExpandable(false);
    listViewDisk_->setSelectionBehavior(QAbstractItemView::SelectRows);
    listViewDisk_->setSelectionMode(QAbstractItemView::SingleSelection);
    listViewDisk_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listViewDisk_->setItemDelegate(new GridLineDelegate(listViewDisk_));

    // The side scales with the screen, e.g. 221 at 96 pixels per inch and 331 at 144 (144 × 221 /
    // 96 = 331.5, cut to 331).
    const int side = DiskLabelSize(PixelsPerInch());
    panelMark_->setObjectName(QStringLiteral("PanelMark"));
    panelMark_->setFrameShape(QFrame::Box);
    panelMark_->setLineWidth(1);
    panelMark_->setAutoFillBackground(true);
    QPalette palette = panelMark_->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    panelMark_->setPalette(palette);
    panelMark_->setFixedSize(side + 4, side + 4); // 225 × 225 around a 221 × 221 label
    imageDraw_->setObjectName(QStringLiteral("ImageDraw"));
    imageDraw_->setFixedSize(side, side);
    // Two pixels on each side leave room for the frame's one-pixel box.
    imageDraw_->move(2, 2);

    // The view offers no printing: the button stays hidden and the list
    // reaches down over its place.
    buttonPrint_->setObjectName(QStringLiteral("ButtonPrint"));
    buttonPrint_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label18_);
    layout->addWidget(label19_);
    auto* row = new QHBoxLayout;
    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(listViewDisk_, 1);
    listColumn->addWidget(buttonPrint_);
    row->addLayout(listColumn, 1);
    row->addWidget(panelMark_, 0, Qt::AlignTop);
    layout->addLayout(row, 1);

    // An exception from reading a label is written to the debug log instead of leaving the slot.
    connect(listViewDisk_, &QTreeWidget::itemSelectionChanged, this, [this] {
        try {
            ListViewDiskClick();
        } catch (const std::exception& error) {
            WriteDebugLog(ErrorText(error));
        }
    });
    // An empty text list draws the placeholder that asks for a choice in the list.
    DrawDiskLabel({});
}

QString TDiskLabelView::StatusText() {
    return QStringLiteral("显示磁盘标签的详细信息");
}

void TDiskLabelView::FillDiskList() {
    listViewDisk_->clear();
    const std::optional<QList<DiskListRow>> rows = ReadDiskList(volumes_);
    // When the register cannot be read, the list stays empty and the picture is left as it was.
    if (!rows)
        return;
    for (const DiskListRow& disk : *rows) {
        auto* item = new QTreeWidgetItem(listViewDisk_, {disk.numberText, disk.stateText});
        // The disk number rides in column 0's user role, so a selection reads it without parsing
        // the shown text.
        item->setData(0, Qt::UserRole, disk.number);
        item->setToolTip(1, disk.stateText);
    }
    DrawDiskLabel({});
}

void TDiskLabelView::ListViewDiskClick() {
    const QList<QTreeWidgetItem*> selected = listViewDisk_->selectedItems();
    if (selected.isEmpty())
        return;
    // The texts are kept in labelTexts_ along with the drawn image.
    labelTexts_ = ReadDiskLabel(selected.first()->data(0, Qt::UserRole).toInt());
    DrawDiskLabel(labelTexts_);
}

int TDiskLabelView::LabelPixelsPerInch() const {
    // Example: if PixelsPerInch() gives 96 and the ratio is 2, the label is drawn for 192, twice
    // as many pixels.
    return qRound(PixelsPerInch() * imageDraw_->devicePixelRatioF());
}

void TDiskLabelView::DrawDiskLabel(const QStringList& texts) {
    // The qualified name reaches the free drawing function, not this member of the same name.
    image_ = quorvel::DrawDiskLabel(texts, LabelPixelsPerInch());
    // With the ratio set, the larger image shows at imageDraw_'s fixed logical size.
    image_.setDevicePixelRatio(imageDraw_->devicePixelRatioF());
    imageDraw_->setPixmap(QPixmap::fromImage(image_));
}

} // namespace quorvel
