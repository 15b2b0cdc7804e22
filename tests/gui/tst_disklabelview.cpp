/*
 * Drives TDiskLabelView over a catalogue in its own program folder and a fake volume table.
 * Fixture fills the DiskInfo table and mounts one volume. The tests read the list rows, click
 * items with the mouse, and compare the shown pixmap with what DrawDiskLabel makes at the view's
 * LabelPixelsPerInch. An empty text list gives the placeholder image.
 */
#include "TestFolder.h"
#include "TestVolumes.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "disks/DiskRegister.h"
#include "gui/DiskLabelImage.h"
#include "gui/DiskLabelView.h"
#include "gui/Dpi.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace quorvel;
using test::FakeVolumeTable;

namespace {

// The view over a catalogue holding disks 1, 2 and 10; disk 2 is mounted.
struct Fixture {
    // Declared in this order, so the view is destroyed before the volume table and the folder.
    test::TestProgramFolder folder;
    FakeVolumeTable volumes;
    std::unique_ptr<TDiskLabelView> view;

    Fixture() {
        RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
        PrepareCatalogue();
        // The disks are added as 10, 1, 2, yet the list shows 0001, 0002, 0010, so it is ordered
        // by number and not by insertion. The volume's serial 0x0A1B2C3D matches disk 2's DiskVol
        // "0A1B2C3D", which is why only that row shows a mount path.
        AddDisk(10, "0000000A", "2024-05-06 07:08:09");
        AddDisk(1, "1A2B3C4D", "2024-05-06 07:08:09");
        AddDisk(2, "0A1B2C3D", "2024-05-06 07:08:09");
        volumes.Add({"/media/ann/BACKUP", DriveKind::Removable, 0x0A1B2C3D});
        view = std::make_unique<TDiskLabelView>(volumes);
        view->resize(Scaled(420), Scaled(300));
        view->show();
    }
    void Exec(const QString& sql) {
        CatalogueQuery query(CatalogueConnectionString());
        query.SetSql(sql);
        query.ExecSql();
    }
    // The number serves as both DiskMarkSN and BackupFileNumber, and the size columns are fixed
    // strings. A begin value that is not a time, such as "no time", gives a disk whose label
    // cannot be read.
    void AddDisk(int number, const QString& vol, const QString& begin) {
        Exec(QString("INSERT INTO DiskInfo(DiskMarkSN,DiskVol,BeginBackupTime,EndBackupTime,"
                     "BackupFileNumber,AllFileSize,DiskSize,DiskUseSize) VALUES(%1,'%2','%3',"
                     "'2024-05-06 07:08:09',%1,'0000000000000600','0000000100000000',"
                     "'0000000000100000')")
                 .arg(number)
                 .arg(vol, begin));
    }
    QTreeWidget* list() const { return view->ListViewDisk(); }
    // One string per row, the number column and the status column joined by a space, for example
    // "0002 /media/ann/BACKUP".
    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            rows.append(list()->topLevelItem(i)->text(0) + " " + list()->topLevelItem(i)->text(1));
        return rows;
    }
    // Clicks the centre of the item's visual rectangle in viewport coordinates, so the row must be
    // laid out and visible.
    void Click(int row) {
        QTreeWidgetItem* item = list()->topLevelItem(row);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualItemRect(item).center());
    }
    QImage Shown() const { return view->ImageDraw()->pixmap().toImage(); }
};

// Both images are converted to RGB32 first, so equal pictures in different formats compare equal.
bool SameImage(const QImage& a, const QImage& b) {
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestDiskLabelView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controls();
    void listAndLabelOfTheChosenDisk();
    void unreadableDiskShowsThePlaceholder();
    void unreadableRegisterLeavesAnEmptyListAndTheImage();
};

void TestDiskLabelView::controls() {
    Fixture fixture;
    TDiskLabelView& view = *fixture.view;
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.Label18()->text(), QString("您的备份数据存在于以下磁盘中："));
    QCOMPARE(view.Label19()->text(), QString("（选中一个磁盘，将在右侧显示磁盘标签的详细信息）"));
    QTreeWidget* list = view.ListViewDisk();
    QCOMPARE(list->headerItem()->text(0), QString("标签编号"));
    QCOMPARE(list->headerItem()->text(1), QString("状态"));
    QCOMPARE(list->header()->sectionSize(0), Scaled(65));
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    for (QObject* control :
         std::initializer_list<QObject*>{view.Label18(), view.Label19(), list, view.PanelMark(),
                                         view.ImageDraw(), view.ButtonPrint()})
        QCOMPARE(view.findChild<QObject*>(control->objectName()), control);

    // The panel is the label image plus two pixels on every side, with the image placed at (2, 2).
    const int side = DiskLabelSize(PixelsPerInch());
    QCOMPARE(view.PanelMark()->size(), QSize(side + 4, side + 4));
    QCOMPARE(view.ImageDraw()->geometry(), QRect(2, 2, side, side));
    QCOMPARE(view.PanelMark()->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(view.PanelMark()->frameWidth(), 1);

    // No printing: the button stays hidden and the list takes its place.
    QCOMPARE(view.ButtonPrint()->text(), QString("打印"));
    // The hidden print button leaves its space to the list, which reaches below the panel.
    QVERIFY(!view.ButtonPrint()->isVisible());
    QVERIFY(list->geometry().bottom() > view.PanelMark()->geometry().bottom());
    QCOMPARE(view.StatusText(), QString("显示磁盘标签的详细信息"));
}

void TestDiskLabelView::listAndLabelOfTheChosenDisk() {
    Fixture fixture;
    TDiskLabelView& view = *fixture.view;
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage placeholder = DrawDiskLabel({}, fixture.view->LabelPixelsPerInch());
    QVERIFY(SameImage(fixture.Shown(), placeholder));

    view.FillDiskList();
    QCOMPARE(fixture.Rows(),
             (QStringList{"0001 未连接在系统中", "0002 /media/ann/BACKUP", "0010 未连接在系统中"}));
    // Clicking row 2 (disk 10) and then row 1 (disk 2) shows that a later click replaces the
    // earlier label.
    fixture.Click(2);
    QCOMPARE(view.LabelTexts().value(0), QString("0010"));
    fixture.Click(1);
    const QStringList texts = ReadDiskLabel(2);
    QCOMPARE(view.LabelTexts(), texts);
    QCOMPARE(texts.value(1), QString("0A1B-2C3D"));
    QVERIFY(SameImage(fixture.Shown(), DrawDiskLabel(texts, view.LabelPixelsPerInch())));
    QVERIFY(SameImage(view.LabelImage(), fixture.Shown()));

    // A click below the rows leaves the label on screen.
    const QRect last = fixture.list()->visualItemRect(fixture.list()->topLevelItem(2));
    // The point 20 pixels below the last row must fall inside the viewport, or the click would not
    // test an empty area.
    QVERIFY(last.bottom() + 20 < fixture.list()->viewport()->height());
    QTest::mouseClick(fixture.list()->viewport(), Qt::LeftButton, {},
                      QPoint(last.center().x(), last.bottom() + 20));
    QCOMPARE(view.LabelTexts(), texts);
    QVERIFY(SameImage(fixture.Shown(), DrawDiskLabel(texts, view.LabelPixelsPerInch())));

    // Opening the view again lists the disks anew, with the placeholder;
    // the last label's texts are kept.
    fixture.volumes.Clear();
    // With the volume gone, disk 2 turns to not connected. The refill clears the selection and
    // shows the placeholder, but LabelTexts still returns disk 2's texts.
    view.FillDiskList();
    QCOMPARE(fixture.Rows().value(1), QString("0002 未连接在系统中"));
    QVERIFY(fixture.list()->selectedItems().isEmpty());
    QVERIFY(SameImage(fixture.Shown(), placeholder));
    QCOMPARE(view.LabelTexts(), texts);
}

void TestDiskLabelView::unreadableDiskShowsThePlaceholder() {
    Fixture fixture;
    fixture.AddDisk(3, "00000003", "no time");
    // Disk 3 sorts between disks 2 and 10, so row 0 is disk 1 and row 2 is the unreadable disk 3.
    fixture.view->FillDiskList();
    fixture.Click(0);
    QVERIFY(!SameImage(fixture.Shown(), DrawDiskLabel({}, fixture.view->LabelPixelsPerInch())));
    fixture.Click(2);
    QCOMPARE(fixture.view->LabelTexts(), QStringList());
    QVERIFY(SameImage(fixture.Shown(), DrawDiskLabel({}, fixture.view->LabelPixelsPerInch())));
}

void TestDiskLabelView::unreadableRegisterLeavesAnEmptyListAndTheImage() {
    Fixture fixture;
    fixture.view->FillDiskList();
    fixture.Click(0);
    const QImage label = fixture.Shown();
    // Without the table the refill's query fails. The list ends up empty, the last image stays
    // shown, and the failed SQL is written to QuorvelDebug.log.
    fixture.Exec("DROP TABLE DiskInfo");
    fixture.view->FillDiskList();
    QCOMPARE(fixture.list()->topLevelItemCount(), 0);
    QVERIFY(SameImage(fixture.Shown(), label));
    QVERIFY(QString::fromUtf8(test::ReadAll(fixture.folder.file("QuorvelDebug.log")))
                .contains("SELECT DiskMarkSN,DiskVol FROM DiskInfo ORDER BY DiskMarkSN "));
}

QTEST_MAIN(TestDiskLabelView)
#include "tst_disklabelview.moc"
