#pragma once

#include "platform/VolumeTable.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace quorvel {

// The disk label view: the backup disks of the register with the place where
// each is mounted now, and the label of the disk chosen in the list.
class TDiskLabelView final : public QWidget {
    Q_OBJECT
public:
    explicit TDiskLabelView(const VolumeTable& volumes = SystemVolumes(),
                            QWidget* parent = nullptr);

    // The status-bar line while the view is in front.
    static QString StatusText();

    // Lists the register anew and shows the placeholder. When the register
    // cannot be read the list stays empty and the image as it was.
    void FillDiskList();
    // Shows the label of the selected disk; without a selection the image
    // keeps what it shows.
    void ListViewDiskClick();
    // The label for texts, or the placeholder for none.
    void DrawDiskLabel(const QStringList& texts);

    // The texts of the label last chosen, kept from one selection to the next.
    QStringList LabelTexts() const { return labelTexts_; }
    QImage LabelImage() const { return image_; }
    // The label is drawn for the screen's pixels, which Qt may scale beyond
    // the pixels per inch the windows are laid out for.
    int LabelPixelsPerInch() const;

    QLabel* Label18() const { return label18_; }
    QLabel* Label19() const { return label19_; }
    QTreeWidget* ListViewDisk() const { return listViewDisk_; }
    QFrame* PanelMark() const { return panelMark_; }
    QLabel* ImageDraw() const { return imageDraw_; }
    QPushButton* ButtonPrint() const { return buttonPrint_; }

private:
    const VolumeTable& volumes_;
    QStringList labelTexts_;
    QImage image_;
    QLabel* label18_;
    QLabel* label19_;
    QTreeWidget* listViewDisk_;
    QFrame* panelMark_;
    QLabel* imageDraw_;
    QPushButton* buttonPrint_;
};

} // namespace quorvel
