/*
 * Drives the backup-disk dialog through its label texts, its path display, its folder choice and
 * its continue and stop buttons. Most tests use ScriptedPrompts: a test sets the answer or folder
 * that the next question will get, clicks, then checks the questions that were recorded. The
 * dismissal test runs the dialog with exec(), which blocks until the dialog closes, so its clicks
 * come from a zero-delay timer that fires inside that modal loop. The last test uses real
 * WidgetPrompts over a plain console widget. It catches each modal window as it appears, to check
 * which widget owns the dialog, its stop question and its folder chooser.
 */
#include "ScriptedPrompts.h"
#include "gui/ChangeDiskDlg.h"
#include "gui/PathField.h"
#include "gui/WidgetPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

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
    void endsOnlyAfterTheQuestion_data();
    void endsOnlyAfterTheQuestion();
    void itsQuestionsStackOverIt();
};

void TestChangeDiskDlg::labelSaysWhy() {
    ScriptedPrompts prompts;
    TChangeDiskDlg dialog(prompts, "/media/ann/A/backup/");
    dialog.SetFull(true);
    // SetFull picks the label text, and the same dialog can be switched back and forth.
    QCOMPARE(dialog.Label1()->text(), QString("备份磁盘已写满!"));
    dialog.SetFull(false);
    QCOMPARE(dialog.Label1()->text(), QString("备份磁盘不可用!"));
    QCOMPARE(dialog.windowTitle(), QString("提示"));
    QCOMPARE(dialog.Folder(), QString("/media/ann/A/backup/"));
    // The field is read-only, so the folder can change only through the browse button.
    QVERIFY(dialog.EditDestinationDirectory()->isReadOnly());
}

// The field shows a long path cut in the middle, by the width its font
// really draws, so its start and its end are both in view.
void TestChangeDiskDlg::longPathShowsItsStartAndEnd() {
    ScriptedPrompts prompts;
    const QString path = "/media/ann/备份盘/很长的备份文件夹名称/第二层/第三层/backup/";
    TChangeDiskDlg dialog(prompts, path);
    // The shortening depends on the field's laid-out width and font, so the dialog must be shown
    // and exposed before the text is read.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    PathField* field = dialog.EditDestinationDirectory();
    const QString shown = field->text();
    QVERIFY2(shown.startsWith("/media/") && shown.endsWith("/backup/"), qPrintable(shown));
    // QChar(0x2026) is the horizontal ellipsis character that marks where the middle was cut.
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(field->fontMetrics().horizontalAdvance(shown) < field->width());
    // Only the display is shortened; Folder() still returns the full path.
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
    // An empty result stands for a cancelled chooser.
    prompts.setNextFolder(QString()); // cancelled: unchanged
    dialog.ButtonSelectDirectoryClick();
    QCOMPARE(dialog.Folder(), QString("/media/ann/B/more/"));
    // A URL-style location is refused with a message, and the folder already held is kept.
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
    // Continue without a folder does not close the dialog, and the result stays at its default of
    // Rejected.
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
    // No is the default button, so confirming the question without a choice does not end the task.
    QCOMPARE(asked.defaultButton, No);
    QCOMPARE(asked.icon, PromptIcon::Question);
    prompts.setNextAnswer(Yes);
    dialog.ButtonStopClick();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

// The data rows store this enum as int, and the test casts it back before the switch.
enum class Dismissal { Escape, CloseBox, StopButton };

// The task ends (the dialog returns the cancel result) through the stop
// button, after the question and only on yes, or through the close box.
// Escape is no way out: the dialog has its stop button for that.
void TestChangeDiskDlg::endsOnlyAfterTheQuestion_data() {
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    // "asked" says whether the stop question is expected, and "ends" whether exec() returns
    // Rejected.
    QTest::addColumn<bool>("ends");
    // clang-format off
    QTest::newRow("Esc")              << int(Dismissal::Escape)     << int(Yes) << false << false;
    QTest::newRow("close box")        << int(Dismissal::CloseBox)   << int(No)  << false << true;
    QTest::newRow("中止备份 → 否")    << int(Dismissal::StopButton) << int(No)  << true  << false;
    QTest::newRow("中止备份 → 是")    << int(Dismissal::StopButton) << int(Yes) << true  << true;
    // clang-format on
}

void TestChangeDiskDlg::endsOnlyAfterTheQuestion() {
    QFETCH(int, how);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, ends);
    ScriptedPrompts prompts;
    // The answer is set before exec(), since the question only comes up inside the timer callback.
    prompts.setNextAnswer(PromptButton(answer));
    TChangeDiskDlg dialog(prompts, "/media/ann/B/");
    bool stillOpen = false;
    // With a zero delay the callback runs once exec() has started its event loop; a failing
    // QVERIFY only returns from the lambda.
    QTimer::singleShot(0, &dialog, [&] {
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        switch (Dismissal(how)) {
        case Dismissal::Escape:
            QTest::keyClick(&dialog, Qt::Key_Escape);
            break;
        case Dismissal::CloseBox:
            dialog.close();
            break;
        case Dismissal::StopButton:
            QTest::mouseClick(dialog.ButtonStop(), Qt::LeftButton);
            break;
        }
        // Visibility is taken right after the dismissal attempt, before Continue can close the
        // dialog.
        stillOpen = dialog.isVisible();
        // Still open: the backup goes on once a place is confirmed.
        if (stillOpen)
            dialog.ButtonContinue()->click();
    });
    const int result = dialog.exec();
    QCOMPARE(result == QDialog::Rejected, ends);
    QCOMPARE(stillOpen, !ends);
    // Only the stop-button rows ask, and each of them asks exactly once.
    QCOMPARE(prompts.asked().size(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(prompts.asked().first().text, QString("是否确定中止本次备份任务 ?"));
}

namespace {

// The modal window once one other than shown is up; null after five seconds.
QWidget* NextModal(const QWidget* shown) {
    // Polls the active modal widget until one other than shown appears, giving up after 5000 ms.
    QWidget* modal = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            modal = QApplication::activeModalWidget();
            return modal && modal != shown;
        },
        5000);
    // When nothing new came up in time, this returns null whether shown was null or not.
    return modal != shown ? modal : nullptr;
}

} // namespace

// The folder chooser and the stop question belong to the dialog that asks,
// so the window manager stacks them over it, not over the console behind.
void TestChangeDiskDlg::itsQuestionsStackOverIt() {
    QWidget console;
    // The console is the parent given to the prompts, so it should own the change-disk dialog
    // itself.
    WidgetPrompts prompts(&console);
    QWidget* dialog = nullptr;
    QWidget* dialogOwner = nullptr;
    QWidget* questionOwner = nullptr;
    QWidget* chooserOwner = nullptr;
    QTimer::singleShot(0, &console, [&] {
        dialog = NextModal(nullptr);
        QVERIFY(qobject_cast<TChangeDiskDlg*>(dialog));
        dialogOwner = dialog->parentWidget();
        // The inner timer is queued before the stop click, because the click opens the question
        // modally and blocks; the timer then fires inside the question's own loop.
        QTimer::singleShot(0, &console, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(NextModal(dialog))) {
                questionOwner = box->parentWidget();
                // No keeps the dialog open, so the chooser can be tried next.
                box->button(QMessageBox::No)->click();
            }
        });
        static_cast<TChangeDiskDlg*>(dialog)->ButtonStop()->click();
        QTimer::singleShot(0, &console, [&] {
            if (auto* chooser = qobject_cast<QFileDialog*>(NextModal(dialog))) {
                chooserOwner = chooser->parentWidget();
                // Rejecting the chooser acts as a cancel, and the folder is left unchanged.
                chooser->reject();
            }
        });
        static_cast<TChangeDiskDlg*>(dialog)->ButtonSelectDirectoryClick();
        // Closing with Rejected ends the dialog, so ChooseNewTarget returns false.
        static_cast<TChangeDiskDlg*>(dialog)->done(QDialog::Rejected);
    });
    QString folder = "/media/ann/B/";
    QVERIFY(!prompts.ChooseNewTarget(true, folder));
    // The dialog hangs from the console, while its own questions must hang from the dialog.
    QCOMPARE(dialogOwner, &console);
    QVERIFY(questionOwner && questionOwner == dialog);
    QVERIFY(chooserOwner && chooserOwner == dialog);
}

QTEST_MAIN(TestChangeDiskDlg)
#include "tst_changediskdlg.moc"
