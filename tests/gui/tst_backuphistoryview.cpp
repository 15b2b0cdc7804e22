/*
 * Checks that BackupHistoryView shows the task entries it is given in a six-column table, in the
 * order of the list. The work-log button is enabled only for tasks whose log line range is known,
 * and it opens a read-only WorkLogDialog scrolled to the task's first line with its lines marked.
 * When no task list is given, the view shows a label and an empty table. Both the main menu and
 * the tray menu open the view, built from a TaskLog row inserted into the catalogue and lines
 * written to the work log file.
 */
#include "ConsoleFixture.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "gui/BackupHistoryView.h"
#include "gui/WorkLogDialog.h"
#include "platform/LogFiles.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>

using namespace quorvel;

namespace {

// Builds a task entry with copiedAtTheTime set equal to files, so the files cell gets no tooltip
// unless a test changes it. first and last are indexes of work-log lines; the data rows use -1 for
// a task that has no lines in the log.
TaskHistoryEntry Entry(const QString& start, const QStringList& disks, const QStringList& folders,
                       qint64 files, qint64 bytes, int failures, int first, int last) {
    TaskHistoryEntry entry;
    entry.startText = start;
    entry.disks = disks;
    entry.sourceFolders = folders;
    entry.files = files;
    entry.copiedAtTheTime = int(files);
    entry.bytes = bytes;
    entry.failures = failures;
    entry.logFirstLine = first;
    entry.logLastLine = last;
    return entry;
}

// Reads the text of every column of one row, so each cell of that row must hold an item.
QStringList Row(const QTableWidget* table, int row) {
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts.append(table->item(row, column)->text());
    return texts;
}

} // namespace

class TestBackupHistoryView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheTasksInTheirOrder();
    void workLogOpensAtTheTask_data();
    void workLogOpensAtTheTask();
    void unreadableCatalogue();
    void menusOpenIt_data();
    void menusOpenIt();
};

void TestBackupHistoryView::showsTheTasksInTheirOrder() {
    // copiedAtTheTime of 3 against files of 1 is the one difference in the list; the test expects
    // a tooltip on row 1's files cell and none on row 0.
    TaskHistoryEntry replaced = Entry("2024-03-01 10:00:00", {"0001"}, {"/d"}, 1, 7, 0, 0, 6);
    replaced.copiedAtTheTime = 3;
    const QList<TaskHistoryEntry> tasks{
        Entry("2024-03-02 10:00:00", {"0001", "0002"}, {"/a", "/b"}, 3, 1048577, 2, 8, 14),
        replaced};
    // Rows follow the list order exactly: the newer entry is first in the list and lands in row 0.
    BackupHistoryView view(tasks, {}, nullptr);
    QCOMPARE(view.windowTitle(), QString("备份历史"));
    QTableWidget* table = view.Table();
    QStringList headers;
    for (int column = 0; column < table->columnCount(); ++column)
        headers.append(table->horizontalHeaderItem(column)->text());
    QCOMPARE(headers, QStringList({"开始时间", "磁盘", "源文件夹", "文件数", "大小", "失败"}));
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(Row(table, 0),
             QStringList({"2024-03-02 10:00:00", "0001, 0002", "/a; /b", "3", "1    MB ", "2"}));
    QCOMPARE(Row(table, 1),
             QStringList({"2024-03-01 10:00:00", "0001", "/d", "1", "7   字节", "0"}));
    QVERIFY(table->item(1, 3)->toolTip().contains("本次备份复制了 3 个文件，其中 2 个"));
    QVERIFY(table->item(0, 3)->toolTip().isEmpty());
    // Source folders are joined with "; " in the cell and one per line in its tooltip.
    QCOMPARE(table->item(0, 2)->toolTip(), QString("/a\n/b"));
    QCOMPARE(table->currentRow(), 0); // the newest chosen
}

void TestBackupHistoryView::workLogOpensAtTheTask_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // row is the table row to select, and first and last are that task's expected marked range;
    // row 1's task has -1, so its button must be disabled.
    QTest::newRow("newest") << 0 << 300 << 306;
    QTest::newRow("oldest") << 2 << 0 << 6;
    QTest::newRow("not in the log") << 1 << -1 << -1;
}

void TestBackupHistoryView::workLogOpensAtTheTask() {
    QFETCH(int, row);
    QFETCH(int, first);
    QFETCH(int, last);
    QStringList log;
    for (int i = 0; i < 400; ++i)
        log.append(QString("第 %1 行").arg(i));
    const QList<TaskHistoryEntry> tasks{
        Entry("2024-03-03 10:00:00", {"0001"}, {"/a"}, 1, 1, 0, 300, 306),
        Entry("2024-03-02 10:00:00", {"0001"}, {"/a"}, 1, 1, 0, -1, -1),
        Entry("2024-03-01 10:00:00", {"0001"}, {"/a"}, 1, 1, 0, 0, 6)};
    // The view is shown so that the dialog opened from it gets exposed and its viewport has real
    // geometry.
    BackupHistoryView view(tasks, log, nullptr);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.Table()->selectRow(row);
    QCOMPARE(view.ButtonWorkLog()->isEnabled(), first >= 0);
    if (first < 0)
        return;
    QTest::mouseClick(view.ButtonWorkLog(), Qt::LeftButton);
    // The dialog is looked up as a child of the view, so the button creates it with the view as
    // its parent.
    auto* dialog = view.findChild<WorkLogDialog*>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QVERIFY(dialog->Text()->isReadOnly());
    QCOMPARE(dialog->CurrentLine(), first);
    QCOMPARE(dialog->MarkedLines(), qMakePair(first, last));
    QCOMPARE(dialog->Text()->textCursor().block().text(), log.at(first));
    // The task's first line is in sight.
    const QRect shown = dialog->Text()->viewport()->rect();
    // The centre of the cursor rectangle must lie inside the viewport, which proves the editor
    // scrolled to the task's first line.
    QVERIFY(shown.contains(dialog->Text()->cursorRect().center()));
    dialog->reject();
}

void TestBackupHistoryView::unreadableCatalogue() {
    // Passing std::nullopt in place of a task list is the unreadable case: a label named
    // LabelUnreadable appears, no rows are shown, and the button stays off.
    BackupHistoryView view(std::nullopt, {}, nullptr);
    auto* label = view.findChild<QLabel*>("LabelUnreadable");
    QVERIFY(label);
    QCOMPARE(label->text(), QString("备份记录无法读取"));
    QCOMPARE(view.Table()->rowCount(), 0);
    QVERIFY(!view.ButtonWorkLog()->isEnabled());
}

void TestBackupHistoryView::menusOpenIt_data() {
    QTest::addColumn<bool>("tray");
    QTest::newRow("file menu") << false;
    QTest::newRow("tray menu") << true;
}

void TestBackupHistoryView::menusOpenIt() {
    QFETCH(bool, tray);
    test::ConsoleFixture console({.clock = true, .notifier = true, .trayNoBrowser = true});
    console.Start();
    // A task of the catalogue and its lines in the work log.
    {
        // The block ends the query's lifetime before the menu item builds the view from the
        // catalogue.
        CatalogueQuery query(CatalogueConnectionString());
        query.SetSql("INSERT INTO TaskLog(TaskNumber,BackupTime,DiskVol,SourDir,DestDir) "
                     "VALUES(1,'2024-03-01 10:00:00','1234ABCD','/home/ann','/t')");
        query.ExecSql();
    }
    WriteWorkLogFile("早先的一行");
    WriteWorkLogFile("2024-03-01 10:00:00  文件备份开始");
    WriteWorkLogFile("备份时间: \n2024-03-01 10:00:00");

    QAction* item = tray ? console.trayItem("备份历史(&B)") : console.mainMenuItem("备份历史(&B)");
    QVERIFY(item);
    item->trigger();
    auto* view = console.form.findChild<BackupHistoryView*>();
    QVERIFY(view);
    QCOMPARE(view->Table()->rowCount(), 1);
    QCOMPARE(view->Table()->item(0, 2)->text(), QString("/home/ann"));
    // OpenWorkLog opens the dialog for the current row without a button click; the only row is
    // current, as the first test shows for the newest row.
    WorkLogDialog* log = view->OpenWorkLog();
    QVERIFY(log);
    QCOMPARE(log->CurrentLine(), 1);
    QCOMPARE(log->MarkedLines(), qMakePair(1, 3));
    log->reject();
    view->reject();
}

QTEST_MAIN(TestBackupHistoryView)
#include "tst_backuphistoryview.moc"
