#include "RecordingNotifier.h"
#include "ScriptedPrompts.h"
#include "TestFolder.h"
#include "TestVolumes.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "gui/BackupSetView.h"
#include "gui/ChangeDiskDlg.h"
#include "gui/DiskLabelView.h"
#include "gui/Dpi.h"
#include "gui/MainForm.h"
#include "gui/ModeSetDlg.h"

#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace quorvel;

// Pictures of the windows for a person to look at. Run under Xvfb with
// QUORVEL_SCREENSHOT_DIR set; skipped otherwise.
class TestScreenshots : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windows();
    void diskLabels();
};

void TestScreenshots::windows() {
    const QString folder = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        QSKIP("set QUORVEL_SCREENSHOT_DIR to save pictures of the windows");
    test::TestProgramFolder program;
    test::ScriptedPrompts prompts;
    test::RecordingNotifier notifier;
    TMainForm form(prompts);
    QVERIFY(form.FormCreate());
    form.SetNotifier(&notifier);
    form.properties.asSourceDirectory = ">/home/ann/文档|</srv/照片|";
    form.properties.asDestinationDirectory = "/media/ann/备份盘/backup/";
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    form.MMB_PropertiesClick();
    QTest::qWait(200);
    QVERIFY(form.grab().save(folder + "/backup-set.png"));
    form.MMB_BackupClick();
    form.PM_ShowClick();
    form.MMB_BackupClick();
    QTest::qWait(200);
    QVERIFY(form.grab().save(folder + "/immediate-backup.png"));
    for (int i = 0; i < 5; ++i)
        form.ShowProgressLine(QString("备份 成功 /home/ann/文档/报告%1.doc").arg(i));
    form.Views()->setCurrentWidget(form.View(Panel::Progress));
    form.SetStatusText("系统正在备份数据！");
    form.ShowFileName("/home/ann/文档/很长的文件夹名称/另一层/季度报告/最终版本/预算.xls");
    QTest::qWait(200);
    QVERIFY(form.grab().save(folder + "/progress.png"));

    TModeSetDlg* dialog = form.StrategyDialog();
    dialog->LoadStrategy(BackupStrategy{});
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QVERIFY(dialog->grab().save(folder + "/strategy.png"));
    dialog->hide();

    TChangeDiskDlg change(prompts, "/media/ann/备份盘/backup/");
    change.SetFull(true);
    change.show();
    QVERIFY(QTest::qWaitForWindowExposed(&change));
    QVERIFY(change.grab().save(folder + "/change-disk.png"));
}

// The disk label view in the console, before and after a disk is chosen; the
// file names carry the screen's pixels per inch (run again with QT_FONT_DPI=144).
void TestScreenshots::diskLabels() {
    const QString folder = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        QSKIP("set QUORVEL_SCREENSHOT_DIR to save pictures of the windows");
    test::TestProgramFolder program;
    test::ScriptedPrompts prompts;
    test::FakeVolumeTable volumes;
    volumes.Add({"/media/ann/备份盘", DriveKind::Removable, 0x0A1B2C3D});
    TMainForm form(prompts, volumes);
    QVERIFY(form.FormCreate());
    CatalogueQuery query(CatalogueConnectionString());
    for (const auto& [number, vol] :
         {std::pair{1, "1A2B3C4D"}, {2, "0A1B2C3D"}, {10, "5E6F7A8B"}}) {
        query.SetSql(QString("INSERT INTO DiskInfo(DiskMarkSN,DiskVol,BeginBackupTime,"
                             "EndBackupTime,BackupFileNumber,AllFileSize,DiskSize,DiskUseSize) "
                             "VALUES(%1,'%2','2024-03-01 20:15:00','2024-06-18 21:40:07',12873,"
                             "'0000000B2D05E000','000000E8D4A51000','000000746A528800')")
                         .arg(number)
                         .arg(vol));
        query.ExecSql();
    }
    query.Release();

    QWidget* panel = form.View(Panel::DiskLabels);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new TDiskLabelView(volumes, panel);
    layout->addWidget(view);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Views()->setCurrentWidget(panel);
    view->FillDiskList();
    const int ppi = view->LabelPixelsPerInch();
    QTest::qWait(100);
    QVERIFY(form.grab().save(folder + QString("/disk-labels-placeholder-%1.png").arg(ppi)));
    view->ListViewDisk()->setCurrentItem(view->ListViewDisk()->topLevelItem(1));
    QTest::qWait(200);
    QVERIFY(form.grab().save(folder + QString("/disk-labels-%1.png").arg(ppi)));
}

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
