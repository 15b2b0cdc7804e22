#include "RecordingNotifier.h"
#include "ScriptedPrompts.h"
#include "TestFolder.h"
#include "gui/BackupSetView.h"
#include "gui/ChangeDiskDlg.h"
#include "gui/MainForm.h"
#include "gui/ModeSetDlg.h"

#include <QStackedWidget>
#include <QTest>

using namespace quorvel;

// Pictures of the windows for a person to look at. Run under Xvfb with
// QUORVEL_SCREENSHOT_DIR set; skipped otherwise.
class TestScreenshots : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windows();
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

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
