#include "ScriptedPrompts.h"
#include "gui/ChangeDiskDlg.h"
#include "gui/PathField.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace quorvel;
using test::ScriptedPrompts;

class TestChangeDiskDlg : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void labelSaysWhy();
    void longPathShowsItsStartAndEnd();
    void browseSetsTheNewPlace();
    void continueNeedsAFolder();
    void stopAsksFirst();
};

void TestChangeDiskDlg::labelSaysWhy() {
    ScriptedPrompts prompts;
    TChangeDiskDlg dialog(prompts, "/media/ann/A/backup/");
    dialog.SetFull(true);
    QCOMPARE(dialog.Label1()->text(), QString("备份磁盘已写满!"));
    dialog.SetFull(false);
    QCOMPARE(dialog.Label1()->text(), QString("备份磁盘不可用!"));
    QCOMPARE(dialog.windowTitle(), QString("提示"));
    QCOMPARE(dialog.Folder(), QString("/media/ann/A/backup/"));
    QVERIFY(dialog.EditDestinationDirectory()->isReadOnly());
}

// The field shows a long path cut in the middle, by the width its font
// really draws, so its start and its end are both in view.
void TestChangeDiskDlg::longPathShowsItsStartAndEnd() {
    ScriptedPrompts prompts;
    const QString path = "/media/ann/备份盘/很长的备份文件夹名称/第二层/第三层/backup/";
    TChangeDiskDlg dialog(prompts, path);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    PathField* field = dialog.EditDestinationDirectory();
    const QString shown = field->text();
    QVERIFY2(shown.startsWith("/media/") && shown.endsWith("/backup/"), qPrintable(shown));
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(field->fontMetrics().horizontalAdvance(shown) < field->width());
    QCOMPARE(dialog.Folder(), path);
    // At least half the dialog wide.
    QVERIFY(field->width() * 2 >= dialog.width());
}

void TestChangeDiskDlg::browseSetsTheNewPlace() {
    ScriptedPrompts prompts;
    TChangeDiskDlg dialog(prompts, "/media/ann/A/backup/");
    prompts.setNextFolder("/media/ann/B/more");
    dialog.ButtonSelectDirectoryClick();
    QCOMPARE(prompts.folderPrompts(), QStringList{"请选择新的备份目标:"});
    QCOMPARE(dialog.Folder(), QString("/media/ann/B/more/"));
    prompts.setNextFolder(QString()); // cancelled: unchanged
    dialog.ButtonSelectDirectoryClick();
    QCOMPARE(dialog.Folder(), QString("/media/ann/B/more/"));
    prompts.setNextFolder("sftp://host/share");
    dialog.ButtonSelectDirectoryClick();
    QCOMPARE(prompts.asked().last().text, QString("此版软件只支持映射驱动器"));
    QCOMPARE(dialog.Folder(), QString("/media/ann/B/more/"));
}

void TestChangeDiskDlg::continueNeedsAFolder() {
    ScriptedPrompts prompts;
    TChangeDiskDlg empty(prompts, QString());
    empty.show();
    empty.ButtonContinueClick();
    QVERIFY(empty.isVisible()); // a beep, and the dialog stays
    QCOMPARE(empty.result(), int(QDialog::Rejected));
    TChangeDiskDlg dialog(prompts, "/media/ann/B/");
    dialog.show();
    dialog.ButtonContinueClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
}

void TestChangeDiskDlg::stopAsksFirst() {
    ScriptedPrompts prompts;
    TChangeDiskDlg dialog(prompts, "/media/ann/B/");
    dialog.show();
    prompts.setNextAnswer(No);
    dialog.ButtonStopClick();
    QVERIFY(dialog.isVisible());
    const PromptRequest asked = prompts.asked().last();
    QCOMPARE(asked.text, QString("是否确定中止本次备份任务 ?"));
    QCOMPARE(asked.defaultButton, No);
    QCOMPARE(asked.icon, PromptIcon::Question);
    prompts.setNextAnswer(Yes);
    dialog.ButtonStopClick();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

QTEST_MAIN(TestChangeDiskDlg)
#include "tst_changediskdlg.moc"
