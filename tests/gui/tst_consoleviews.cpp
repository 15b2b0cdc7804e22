/*
 * Tests the main console window's views, tray menu, rebuild, restore, help and autostart
 * behaviour. Each test starts a Console fixture over a fresh program folder, with a settable
 * clock, a recording notifier, a volume table and ScriptedPrompts. Tests reach the form's inner
 * widgets and settings through helper accessors and fire menu slots directly or through tray
 * items. To make a scheduled backup fall due, a test moves the clock on and then calls
 * CheckTimerTimer. Fixture hooks replace the catalogue rebuild, tray detection and URL opening, so
 * each outcome can be forced. BackupStop and RestoreStop are global flags that cleanup resets
 * after every test function.
 */
#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueStore.h"
#include "config/SettingsStore.h"
#include "engine/TaskThread.h"
#include "gui/DiskLabelView.h"
#include "gui/HelpFile.h"
#include "gui/MainForm.h"
#include "gui/RebuildView.h"
#include "gui/RestoreView.h"
#include "gui/WidgetPrompts.h"
#include "platform/Autostart.h"
#include "platform/LogFiles.h"
#include "platform/ProgramFolder.h"
#include "support/CatalogueFixture.h"
#include "support/ConsoleFixture.h"
#include "support/FakeClock.h"
#include "support/RecordingNotifier.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/TestVolumes.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

using namespace quorvel;
using namespace quorvel::test;
using quorvel::test::FakeClock;
using quorvel::test::FakeVolumeTable;
using quorvel::test::ReadAll;
using quorvel::test::RecordingNotifier;
using quorvel::test::ScriptedPrompts;
using quorvel::test::TestProgramFolder;
using quorvel::test::WriteAll;

// Registers ConsoleState with Qt's meta-type system so it can be held in a QVariant.
Q_DECLARE_METATYPE(quorvel::ConsoleState)

namespace {

// The date is fixed, so schedules are tested by hour and minute only.
QDateTime At(int hour, int minute) {
    return QDateTime(QDate(2024, 6, 3), QTime(hour, minute));
}

// A console over its own program folder, created, with the test's clock and
// popups and a tray host.
struct Console : ConsoleFixture {
    // Enables the fixture's clock, notifier, volume table and a tray host without a browser, adds
    // a fixed root volume, starts, then sets the clock to midnight.
    Console()
        : ConsoleFixture(
              {.clock = true, .notifier = true, .volumes = true, .trayNoBrowser = true}) {
        volumes.Add({"/", DriveKind::Fixed, 0x1u});
        Start();
        clock.now = At(0, 0);
    }
};

// These tray items must be off during a restore and on again afterwards; "立即备份" is checked on its
// own because editing views also switch it.
const QStringList kGuardedTrayItems{"磁盘标签(&L)", "备份历史(&B)", "数据恢复(&R)",
                                    "备份设置(&P)", "帮助(&H)",     "关于(&A)",
                                    "退出系统(&x)"};

// The autostart folder of a test: XDG_CONFIG_HOME pointed at a folder of
// its own for the life of the object.
class ConfigHome {
public:
    // saved_ is read before the variable is replaced; a null QByteArray records that it was unset.
    ConfigHome() : saved_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()));
    }
    // A null saved value means the variable did not exist, so it is removed rather than set to
    // empty.
    ~ConfigHome() {
        if (saved_.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", saved_);
    }
    QString path() const { return dir_.path(); }

private:
    // dir_ is declared first, so it exists before the constructor body uses its path.
    QTemporaryDir dir_;
    QByteArray saved_;
};

} // namespace

class TestConsoleViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void anotherCataloguesCopyOffersTheRebuild_data();
    void anotherCataloguesCopyOffersTheRebuild();
    void editingViewsTakeTheTrayBackupAway_data();
    void editingViewsTakeTheTrayBackupAway();
    void diskLabelsListTheRegister();
    void viewsThatDoNotClaimEditing_data();
    void viewsThatDoNotClaimEditing();
    void rebuildViewOpens();
    void rebuildFolderIsChosenWithoutDriveRule();
    void rebuild_data();
    void rebuild();
    void restoreViewPreparation();
    void restoringState();
    void help_data();
    void help();
    void helpFileShipsBesideTheProgram();
    void autorun();
    void autorunFailureIsExplained();
    void catalogueFailureInAMenuHandler();
    void promptsForgetADestroyedWindow();
    void chooserStartsAtTheValueOrHome();
};

// restoringState sets RestoreStop through the stop button, and these globals would otherwise carry
// over into later tests.
void TestConsoleViews::cleanup() {
    BackupStop = false;
    RestoreStop = false;
}

void TestConsoleViews::editingViewsTakeTheTrayBackupAway_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("status");
    // Each row names a slot, the panel it must bring to the front and the status-bar text.
    QTest::newRow("backup set") << "MMB_PropertiesClick"
                                << "Panel4"
                                << "设置备份源、备份目标、备份策略";
    QTest::newRow("rebuild") << "MMF_RevertDBClick"
                             << "Panel2"
                             << "重建备份系统，恢复备份记录";
    QTest::newRow("restore") << "MMR_RevertClick"
                             << "Panel5"
                             << "选择恢复源，恢复目的地，恢复数据";
    QTest::newRow("disk labels") << "MMM_MarkClick"
                                 << "Panel6"
                                 << "显示磁盘标签的详细信息";
}

// An editing view takes "立即备份" off the tray and holds a due backup back;
// "显示控制台" gives both back with the welcome view in front.
void TestConsoleViews::editingViewsTakeTheTrayBackupAway() {
    QFETCH(QString, command);
    QFETCH(QString, view);
    QFETCH(QString, status);
    Console console;
    TMainForm& form = console.form;
    // Mode 3 with hour and minute set to 10:30, checked first at 10:29 so nothing is due yet.
    Settings(form).strategy.mode = 3;
    Settings(form).strategy.hour = 10;
    Settings(form).strategy.minute = 30;
    console.clock.now = At(10, 29);
    form.CheckTimerTimer();

    // Maps row names to member-function pointers; a row must use one of these four keys, or
    // value() yields a null pointer.
    const QMap<QString, void (TMainForm::*)()> commands{
        {"MMB_PropertiesClick", &TMainForm::MMB_PropertiesClick},
        {"MMF_RevertDBClick", &TMainForm::MMF_RevertDBClick},
        {"MMR_RevertClick", &TMainForm::MMR_RevertClick},
        {"MMM_MarkClick", &TMainForm::MMM_MarkClick}};
    (form.*commands.value(command))();
    QCOMPARE(form.State(), Editing);
    QCOMPARE(console.currentView(), view);
    QCOMPARE(StatusText(form), status);
    QVERIFY(!TrayBackupAction(form)->isEnabled());
    // At 10:30 the backup is due, but in Editing it is only marked pending and not started.
    console.clock.now = At(10, 30);
    form.CheckTimerTimer();
    QCOMPARE(form.State(), Editing);
    QVERIFY(BackupScheduler(form).backupPending);

    // Showing the console leaves Editing: the state becomes Idle, the tray item comes back and the
    // welcome panel is shown.
    console.trayItem("显示控制台(&S)")->trigger();
    QCOMPARE(form.State(), Idle);
    QVERIFY(TrayBackupAction(form)->isEnabled());
    QCOMPARE(console.currentView(), QStringLiteral("Panel1"));
    form.CheckTimerTimer(); // the held backup starts now
    QCOMPARE(form.State(), BackingUp);
    // The real backup runs, so the test waits up to 30 s for Idle.
    QTRY_COMPARE_WITH_TIMEOUT(form.State(), Idle, 30000);
}

// "磁盘标签" lists the register afresh each time it opens, with the disks
// that are mounted now.
void TestConsoleViews::diskLabelsListTheRegister() {
    Console console;
    // Its serial 0x0A1B2C3D matches the DiskVol text '0A1B2C3D' of the label numbered 2.
    console.volumes.Add({"/srv/disk", DriveKind::Removable, 0x0A1B2C3Du});
    // The rows go in out of order; the list comes out sorted by DiskMarkSN, padded to four digits
    // (1 → "0001"), and label 1's volume is not mounted.
    for (const char* row : {"(2,'0A1B2C3D')", "(1,'12345678')"})
        test::Column(CatalogueConnectionString(),
                     QStringLiteral("INSERT INTO DiskInfo (DiskMarkSN,DiskVol) VALUES ") + row);
    console.trayItem("磁盘标签(&L)")->trigger();
    QCOMPARE(console.currentView(), QStringLiteral("Panel6"));
    QTreeWidget* list = DiskLabelView(console.form)->ListViewDisk();
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), QString("0001"));
    QCOMPARE(list->topLevelItem(0)->text(1), QString("未连接在系统中"));
    QCOMPARE(list->topLevelItem(1)->text(0), QString("0002"));
    QCOMPARE(list->topLevelItem(1)->text(1), QString("/srv/disk"));
}

void TestConsoleViews::viewsThatDoNotClaimEditing_data() {
    QTest::addColumn<bool>("about");
    QTest::newRow("about") << true;
    QTest::newRow("immediate backup") << false;
}

// "关于" and "立即备份" of the main menu are no editing views: a scheduled
// backup starts while they are in front.
void TestConsoleViews::viewsThatDoNotClaimEditing() {
    QFETCH(bool, about);
    Console console;
    TMainForm& form = console.form;
    // Mode 4 with minute 15, checked at 9:14 first, so it falls due at 9:15.
    Settings(form).strategy.mode = 4;
    Settings(form).strategy.minute = 15;
    console.clock.now = At(9, 14);
    form.CheckTimerTimer();
    // Opening an editing view first checks that About or immediate backup then puts the state back
    // to Idle.
    form.MMB_PropertiesClick(); // leaving an editing view on the way
    if (about)
        form.MMH_AboutClick();
    else
        form.MMB_BackupClick();
    QCOMPARE(form.State(), Idle);
    QVERIFY(TrayBackupAction(form)->isEnabled());
    QCOMPARE(console.currentView(), about ? QStringLiteral("Panel8") : QStringLiteral("Panel3"));

    console.clock.now = At(9, 15);
    form.CheckTimerTimer();
    QCOMPARE(form.State(), BackingUp);
    QCOMPARE(console.currentView(), QStringLiteral("Panel9"));
    QTRY_COMPARE_WITH_TIMEOUT(form.State(), Idle, 30000);
    // The finished scheduled run raises exactly one notification.
    QCOMPARE(console.notifier.shown.size(), 1);
}

void TestConsoleViews::rebuildViewOpens() {
    Console console;
    TMainForm& form = console.form;
    TRebuildView* view = RebuildView(form);
    // Stale values are planted so the test can show that opening the view turns "开始" off again.
    view->EditRevertDBPath()->setText("/media/ann/disk/backup/");
    view->ButtonRevertDB()->setEnabled(true);
    form.MMF_RevertDBClick();
    QCOMPARE(console.currentView(), QStringLiteral("Panel2"));
    QVERIFY(!view->ButtonRevertDB()->isEnabled());
    QVERIFY(view->EditRevertDBPath()->isReadOnly());
    QVERIFY(view->Memo()->isReadOnly());
    QCOMPARE(view->Memo()->toPlainText().split('\n'),
             QStringList({"当备份系统被破坏，或您重装了系统,您需要重建备",
                          "份系统，恢复所有的历史备份记录", "", "",
                          "请您选择/插入最后一次备份的目标磁盘，以便恢复", "备份记录："}));
    QCOMPARE(view->ButtonSelectDBPath()->text(), QStringLiteral("浏览"));
    QCOMPARE(view->ButtonRevertDB()->text(), QStringLiteral("开始"));
    // Not while a task runs.
    form.PM_ShowClick();
    SetState(form, BackingUp);
    form.MMF_RevertDBClick();
    QCOMPARE(console.currentView(), QStringLiteral("Panel1"));
    // SetState only sets the state, so it is put back by hand.
    SetState(form, Idle);
}

void TestConsoleViews::anotherCataloguesCopyOffersTheRebuild_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("rebuild") << true;
    QTest::newRow("not now") << false;
}

// A run stopped by another catalogue's copy asks once; a yes opens the
// rebuild view on that folder, ready to start.
void TestConsoleViews::anotherCataloguesCopyOffersTheRebuild() {
    QFETCH(bool, yes);
    Console console;
    TMainForm& form = console.form;
    // The answer must be set before OfferRebuild asks its single question.
    console.prompts.setNextAnswer(yes ? PromptButton::Yes : PromptButton::No);
    form.OfferRebuild("/media/u/disk/backup/");
    QCOMPARE(console.prompts.asked().size(), 1);
    QVERIFY(console.prompts.asked().first().text.contains("是否用它重建备份系统"));
    if (!yes) {
        // On No the rebuild path stays empty.
        QVERIFY(RebuildView(form)->EditRevertDBPath()->text().isEmpty());
        return;
    }
    QCOMPARE(RebuildView(form)->EditRevertDBPath()->text(),
             QStringLiteral("/media/u/disk/backup/"));
    QVERIFY(RebuildView(form)->ButtonRevertDB()->isEnabled());
    SetState(form, Idle);
}

// The rebuild folder may lie on any kind of drive; choosing it turns "开始" on.
void TestConsoleViews::rebuildFolderIsChosenWithoutDriveRule() {
    Console console;
    // A RAM-disk volume shows that the drive kind is not checked for the rebuild folder.
    console.volumes.Add({"/run/ram", DriveKind::RamDisk, 0x2u});
    TMainForm& form = console.form;
    form.MMF_RevertDBClick();
    console.prompts.setNextFolder(QString()); // cancelled
    form.ButtonSelectDBPathClick();
    QVERIFY(!RebuildView(form)->ButtonRevertDB()->isEnabled());
    console.prompts.setNextFolder("/run/ram/backup");
    form.ButtonSelectDBPathClick();
    // Each click asks once, so the cancelled one is recorded too.
    QCOMPARE(console.prompts.folderPrompts(),
             QStringList({"请选择最近备份的位置:", "请选择最近备份的位置:"}));
    // The chosen folder gets a trailing slash.
    QCOMPARE(RebuildView(form)->EditRevertDBPath()->text(), QStringLiteral("/run/ram/backup/"));
    QVERIFY(RebuildView(form)->ButtonRevertDB()->isEnabled());
    // No message is shown, since no drive rule applies here.
    QCOMPARE(console.prompts.asked().size(), 0);
}

void TestConsoleViews::rebuild_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("outcome"); // 0 fails, 1 succeeds, 2 raises, -1 not called
    QTest::addColumn<QString>("message");
    QTest::newRow("no folder") << QString() << -1 << "请指定最近备份的位置";
    QTest::newRow("rebuild fails") << "/media/ann/disk/backup/" << 0 << "恢复备份记录失败!";
    QTest::newRow("rebuild raises") << "/media/ann/disk/backup/" << 2 << "disk I/O error";
    QTest::newRow("rebuilt") << "/media/ann/disk/backup/" << 1 << "成功恢复备份记录!";
}

// "开始": the three messages; the window is Rebuilding while the catalogue
// is rebuilt and idle afterwards, however it ended; after a rebuild the
// creation sequence runs again and the rebuilt settings are the window's.
void TestConsoleViews::rebuild() {
    QFETCH(QString, folder);
    QFETCH(int, outcome);
    QFETCH(QString, message);
    Console console;
    TMainForm& form = console.form;
    // A marker value that must survive every outcome except a successful rebuild.
    Settings(form).asSourceDirectory = ">/home/ann/old|";
    form.MMF_RevertDBClick();
    if (!folder.isEmpty()) {
        console.prompts.setNextFolder(folder);
        RebuildView(form)->ButtonSelectDBPath()->click();
    }

    QStringList calls;
    ConsoleState during = Idle;
    // Replaces the catalogue rebuild: records the folder it was given and the window state during
    // the call, then fails, throws or succeeds according to the row.
    console.hooks.rebuildCatalogue = [&](const QString& from, BackupProperties& properties) {
        calls.append(from);
        during = form.State();
        if (outcome == 2)
            throw CatalogueError(QStringLiteral("disk I/O error"));
        if (outcome == 0)
            return false;
        // What a rebuild leaves: the copy's catalogue and settings in place.
        BackupProperties rebuilt = DefaultBackupProperties();
        rebuilt.asSourceDirectory = ">/home/ann/文档|";
        rebuilt.asDestinationDirectory = "/media/ann/disk/backup/";
        rebuilt.strategy.mode = 3;
        rebuilt.strategy.hour = 10;
        rebuilt.isMin = true;
        rebuilt.isTop = false;
        // A success both saves the rebuilt settings and hands them back through properties.
        SaveSettings(rebuilt);
        properties = rebuilt;
        return true;
    };
    if (folder.isEmpty())
        form.ButtonRevertDBClick(); // the button itself stays off without a folder
    else
        RebuildView(form)->ButtonRevertDB()->click();

    QCOMPARE(calls, outcome < 0 ? QStringList() : QStringList{folder});
    if (outcome >= 0)
        QCOMPARE(during, Rebuilding);
    QCOMPARE(form.State(), Idle);
    // Every row ends with exactly one message, including the row where the rebuild was never
    // called.
    QCOMPARE(console.prompts.asked().size(), 1);
    const PromptRequest asked = console.lastAsked();
    QVERIFY2(asked.text.contains(message), qPrintable(asked.text));
    // A thrown CatalogueError is shown with the error icon; the other rows use a topmost
    // information box captioned "提示".
    if (outcome == 2) {
        QCOMPARE(asked.icon, PromptIcon::Error);
    } else {
        QCOMPARE(asked.caption, QStringLiteral("提示"));
        QCOMPARE(asked.icon, PromptIcon::Information);
        QVERIFY(asked.topmost);
    }
    if (outcome != 1) {
        QCOMPARE(form.Properties().asSourceDirectory, QStringLiteral(">/home/ann/old|"));
        return;
    }
    // The creation sequence again: the rebuilt settings take effect now.
    QVERIFY(!form.ExitConfirmed());
    QCOMPARE(form.Properties().asSourceDirectory, QStringLiteral(">/home/ann/文档|"));
    QCOMPARE(form.Properties().strategy.mode, 3);
    // The rebuilt isMin=true and isTop=false show up as the check marks of the two menu actions.
    QVERIFY(RunMinAction(form)->isChecked());
    QVERIFY(!RunTopAction(form)->isChecked());
    QCOMPARE(console.currentView(), QStringLiteral("Panel1"));
    QVERIFY(form.SettingsLoaded());
    form.MMB_BackupClick();
    // The memo shows the source without the '>' prefix and the '|' suffix of asSourceDirectory.
    QCOMPARE(View(form, Panel::ImmediateBackup)
                 ->findChild<QPlainTextEdit*>("MemoBackupSource")
                 ->toPlainText(),
             QStringLiteral("/home/ann/文档"));
}

void TestConsoleViews::restoreViewPreparation() {
    Console console;
    TMainForm& form = console.form;
    TRestoreView* view = RestoreView(form);
    // findChild looks the controls up by object name, so these names must stay.
    for (const char* name :
         {"ButtonSelectRevertFile", "MemoRevertDisk", "RadioButtonRevert1", "RadioButtonRevert2",
          "ButtonSelectRevertPath", "EditRevertPath", "ButtonRevert"})
        QVERIFY2(view->findChild<QWidget*>(name), name);
    // Non-default values are planted so the test can show what opening the restore view resets.
    view->RadioButtonRevert2()->setChecked(true);
    view->EditRevertPath()->setText("/srv/restore/");
    view->ButtonRevert()->setEnabled(true);
    view->MemoRevertDisk()->setPlainText("an old plan");

    // The window is hidden first, to show that opening the restore view shows it again.
    form.hide();
    form.MMR_RevertClick();
    QVERIFY(form.isVisible());
    QCOMPARE(form.State(), Editing);
    QCOMPARE(console.currentView(), QStringLiteral("Panel5"));
    QCOMPARE(StatusText(form), QStringLiteral("选择恢复源，恢复目的地，恢复数据"));
    QVERIFY(view->RadioButtonRevert1()->isChecked());
    QVERIFY(!view->RadioButtonRevert2()->isChecked());
    QVERIFY(!view->ButtonSelectRevertPath()->isEnabled());
    QVERIFY(!view->EditRevertPath()->isEnabled());
    QVERIFY(!view->ButtonRevert()->isEnabled());
    QVERIFY(view->MemoRevertDisk()->toPlainText().isEmpty());
    QCOMPARE(view->EditRevertPath()->text(), QStringLiteral("/srv/restore/")); // kept

    // To a chosen folder: its controls come on; "立即恢复" keeps its state
    // while a folder is there, and is off without one.
    view->ButtonRevert()->setEnabled(true);
    view->RadioButtonRevert2()->setChecked(true);
    QVERIFY(view->ButtonSelectRevertPath()->isEnabled());
    QVERIFY(view->EditRevertPath()->isEnabled());
    QVERIFY(view->ButtonRevert()->isEnabled());
    view->RadioButtonRevert1()->setChecked(true);
    // With the path cleared, switching back to radio 2 turns the restore button off.
    view->EditRevertPath()->clear();
    view->RadioButtonRevert2()->setChecked(true);
    QVERIFY(!view->ButtonRevert()->isEnabled());
}

// The window's side of a restore: its texts, the menus off, the tray's
// backup item off (not a stop item), and idle again afterwards.
void TestConsoleViews::restoringState() {
    Console console;
    TMainForm& form = console.form;
    form.MMR_RevertClick();
    // Enters the restoring state directly, without running a restore.
    form.EnterRestoring();
    QCOMPARE(form.State(), Restoring);
    QCOMPARE(console.currentView(), QStringLiteral("Panel9"));
    QCOMPARE(LabelTaskName(form)->text(), QStringLiteral("系统正在恢复数据！"));
    QCOMPARE(StopButton(form)->text(), QStringLiteral("中止恢复(&S)"));
    QVERIFY(StopButton(form)->isEnabled());
    QCOMPARE(form.TrayHint(), QStringLiteral("数据增量备份系统(正在恢复)"));
    // The tray icon index is 2 while restoring and 0 once idle again.
    QCOMPARE(form.TrayIconIndex(), 2);
    QVERIFY(MainTimer(form)->isActive());
    QVERIFY(!console.menusEnabled());
    QVERIFY(!TrayBackupAction(form)->isEnabled());
    for (const QString& text : kGuardedTrayItems)
        QVERIFY2(!console.trayItem(text)->isEnabled(), qPrintable(text));
    QVERIFY(console.trayItem("显示控制台(&S)")->isEnabled());
    // The tray backup command is ignored while restoring.
    form.PM_BackupClick();
    QCOMPARE(form.State(), Restoring);
    // The stop button only sets the global RestoreStop flag; cleanup clears it.
    StopButton(form)->click();
    QVERIFY(RestoreStop);

    form.LeaveRestoring();
    QCOMPARE(form.State(), Idle);
    QCOMPARE(form.TrayIconIndex(), 0);
    QVERIFY(!MainTimer(form)->isActive());
    QVERIFY(console.menusEnabled());
    QCOMPARE(TrayBackupAction(form)->text(), QStringLiteral("立即备份(&I)"));
    for (const QString& text : kGuardedTrayItems + QStringList{"立即备份(&I)"})
        QVERIFY2(console.trayItem(text)->isEnabled(), qPrintable(text));
}

void TestConsoleViews::help_data() {
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("opens");
    QTest::newRow("opened") << true << true << true;
    QTest::newRow("opened, no tray host") << false << true << true;
    // Nothing is opened when the file is missing, so the opens value goes unused in this row.
    QTest::newRow("no help file") << true << false << true;
    QTest::newRow("no viewer") << true << true << false;
}

// "帮助" hides the console (minimises it without a tray host) and opens the
// help file; what fails is said in the error box, the console stays away.
void TestConsoleViews::help() {
    QFETCH(bool, tray);
    QFETCH(bool, present);
    QFETCH(bool, opens);
    Console console;
    TMainForm& form = console.form;
    console.hooks.trayAvailable = [tray] { return tray; };
    // The help file sits in the fixture's own program folder.
    const QString help = console.folder.file(QLatin1String(kHelpFileName));
    if (present)
        WriteAll(help, "<html></html>");
    QList<QUrl> opened;
    // Records every URL handed over and reports success or failure according to the row.
    console.hooks.openUrl = [&](const QUrl& url) {
        opened.append(url);
        return opens;
    };
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.MMH_AboutClick();

    console.trayItem("帮助(&H)")->trigger();
    // With a tray host the window is hidden; without one it stays visible but minimised.
    QCOMPARE(form.isVisible(), !tray);
    QCOMPARE(form.isMinimized(), !tray);
    QCOMPARE(form.State(), Idle);
    // HelpFilePath can find a help file installed elsewhere, which would defeat the missing-file
    // row, so the test is skipped there.
    if (!present && !HelpFilePath().isEmpty())
        QSKIP("a help file is installed on this machine");
    QCOMPARE(opened, present ? QList<QUrl>{QUrl::fromLocalFile(help)} : QList<QUrl>{});
    // The error box appears unless the file exists and the viewer opened it.
    QCOMPARE(console.prompts.asked().size(), present && opens ? 0 : 1);
    if (!(present && opens)) {
        QCOMPARE(console.lastAsked().icon, PromptIcon::Error);
        QCOMPARE(console.lastAsked().caption, QString("提示"));
        QVERIFY(console.lastAsked().text.contains(kHelpFileName));
    }
}

// The help shipped beside the program covers what a user needs, in Chinese.
void TestConsoleViews::helpFileShipsBesideTheProgram() {
    const QString executable = QStringLiteral(QUORVEL_EXECUTABLE);
    // The help file name is joined to the executable's folder, everything up to and including the
    // last '/': "/a/bin/prog" gives "/a/bin/" plus the name.
    const QString help =
        executable.left(executable.lastIndexOf('/') + 1) + QLatin1String(kHelpFileName);
    const QString text = QString::fromUtf8(ReadAll(help));
    QVERIFY2(!text.isEmpty(), qPrintable(help));
    QVERIFY(text.contains(QStringLiteral("lang=\"zh-CN\"")));
    for (const QString& topic :
         {QStringLiteral("第一次备份"), QStringLiteral("备份策略"), QStringLiteral("新磁盘"),
          QStringLiteral("恢复数据"), QStringLiteral("磁盘标签"), QStringLiteral("恢复备份系统")})
        QVERIFY2(text.contains("<h2") && text.contains(topic), qPrintable(topic));
}

// "软件自启动": on writes the entry with the program's own path, off deletes it.
void TestConsoleViews::autorun() {
    // ConfigHome is built before the Console, so the program sees the temporary XDG_CONFIG_HOME;
    // it is destroyed after the Console.
    ConfigHome config;
    Console console;
    TMainForm& form = console.form;
    const QString entry = config.path() + "/autostart/org.quorvel.QuorvelBackup.desktop";
    QVERIFY(!AutoRunAction(form)->isChecked());

    AutoRunAction(form)->trigger();
    QVERIFY(AutoRunAction(form)->isChecked());
    QVERIFY(form.AutoRun());
    const QString written = QString::fromUtf8(ReadAll(entry));
    // The Exec line must hold the quoted executable path and stand on a line of its own.
    QVERIFY2(written.contains("\nExec=" + DesktopExecQuoted(ExecutablePath()) + "\n"),
             qPrintable(written));
    QVERIFY(written.startsWith("[Desktop Entry]\n"));

    AutoRunAction(form)->trigger();
    QVERIFY(!AutoRunAction(form)->isChecked());
    QVERIFY(!QFile::exists(entry));
    QCOMPARE(console.prompts.asked().size(), 0);
}

// An autostart folder that cannot be written: the error box says where and
// why, and the check mark shows what is really there.
void TestConsoleViews::autorunFailureIsExplained() {
    // Skips the test where a tmpfs volume cannot be made.
    REQUIRE_VOLUME(test::TestVolume::Kind::Tmpfs);
    ConfigHome config;
    const QString folder = config.path() + "/autostart";
    QVERIFY(QDir().mkpath(folder));
    auto volume = test::TestVolume::Tmpfs(1);
    QVERIFY(volume);
    // The autostart folder itself on a read-only file system.
    QVERIFY(test::Run("mount", {"--bind", volume->mountPoint(), folder}));
    const auto unbind = qScopeGuard([&] { test::Run("umount", {folder}); });
    QVERIFY(test::Run("mount", {"-o", "remount,ro,bind", folder}));

    Console console;
    TMainForm& form = console.form;
    AutoRunAction(form)->trigger();
    // After the failure the check mark goes back to off, matching the missing entry.
    QVERIFY(!AutoRunAction(form)->isChecked());
    QVERIFY(!form.AutoRun());
    QCOMPARE(console.prompts.asked().size(), 1);
    const PromptRequest told = console.lastAsked();
    QCOMPARE(told.icon, PromptIcon::Error);
    QVERIFY2(told.text.contains(folder + "/org.quorvel.QuorvelBackup.desktop"),
             qPrintable(told.text));
    QVERIFY2(told.text.contains(QStringLiteral("只读")), qPrintable(told.text));
}

// A catalogue failure inside a menu handler is caught there: logged, shown
// in the error box, and the window goes on.
void TestConsoleViews::catalogueFailureInAMenuHandler() {
    Console console;
    TMainForm& form = console.form;
    // The catalogue is damaged while the program runs.
    WriteAll(console.folder.file(QLatin1String(kCatalogueFileName)), QByteArray(4096, 'x'));
    RunTopAction(form)->trigger();
    // The failed handler leaves isTop unchanged.
    QVERIFY(!form.Properties().isTop);
    QCOMPARE(console.prompts.asked().size(), 1);
    QCOMPARE(console.lastAsked().icon, PromptIcon::Error);
    const QString log =
        QString::fromUtf8(ReadAll(console.folder.file(QLatin1String(kDebugLogName))));
    const QString shown = console.lastAsked().text;
    QVERIFY2(shown.startsWith(QStringLiteral("备份记录数据库出错：\n")), qPrintable(shown));
    // The detail after the box's first line break must also appear in the debug log.
    QVERIFY2(log.contains(shown.mid(shown.indexOf('\n') + 1)), qPrintable(log));
    form.MMB_BackupClick(); // still working
    QCOMPARE(console.currentView(), QStringLiteral("Panel3"));
}

// The error box of the program's last moments comes after its window has
// gone: the prompts forget the window instead of using a dead one.
void TestConsoleViews::promptsForgetADestroyedWindow() {
    // The prompts start without a parent; SetParent gives them one.
    WidgetPrompts prompts;
    auto* window = new QWidget;
    prompts.SetParent(window);
    QCOMPARE(prompts.Parent(), window);
    delete window;
    // After the window is deleted, Parent() reports null instead of the dead pointer.
    QVERIFY(prompts.Parent() == nullptr);

    bool seen = false;
    QWidget* boxParent = nullptr;
    // The timer has no context object and fires inside the modal loop that Inform starts.
    QTimer::singleShot(0, [&] {
        if (QWidget* box = WaitForModal()) {
            seen = true;
            boxParent = box->parentWidget();
            box->close();
        }
    });
    prompts.Inform(QStringLiteral("提示"));
    QVERIFY(seen);
    // The box came up with no parent, since the parent window had gone.
    QVERIFY(boxParent == nullptr);
}

void TestConsoleViews::chooserStartsAtTheValueOrHome() {
    const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    QTemporaryDir existing;
    // An existing folder is used as given; an empty value, a missing path or a file falls back to
    // the home folder.
    QCOMPARE(WidgetPrompts::ChooserStart(existing.path()), existing.path());
    QCOMPARE(WidgetPrompts::ChooserStart(QString()), home);
    QCOMPARE(WidgetPrompts::ChooserStart("/no/such/folder"), home);
    WriteAll(existing.filePath("file"), "x");
    QCOMPARE(WidgetPrompts::ChooserStart(existing.filePath("file")), home);
}

QTEST_MAIN(TestConsoleViews)
#include "tst_consoleviews.moc"
