#include "ScriptedPrompts.h"
#include "gui/ChangeDiskDlg.h"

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
