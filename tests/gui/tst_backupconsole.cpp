/*
 * Drives the main window, TMainForm, through the slots a user, the tray or the timer would call,
 * and watches its state go from Idle to BackingUp and back to Idle when the task thread ends the
 * run. A Console fixture gives the form a fake clock, so CheckTimerTimer sees chosen minutes of
 * one day against a 10:30 schedule. While the properties are being edited, presses are dropped,
 * but a backup falling due is kept as backupPending until editing ends. Tests on a real ext4
 * volume then run a whole copy, a start on disk arrival and the disk check, and read the
 * notifier's popups, the mirror and the progress list. BackupStop and RestoreStop are globals, so
 * cleanup resets them after each test.
 */
#include "catalogue/BackupPaths.h"
#include "engine/CopyControl.h"
#include "engine/Notifier.h"
#include "engine/TaskThread.h"
#include "engine/WorkLog.h"
#include "gui/BackupSetView.h"
#include "gui/MainForm.h"
#include "platform/Clock.h"
#include "support/ConsoleFixture.h"
#include "support/FakeClock.h"
#include "support/RecordingNotifier.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/TestVolumes.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;
using namespace quorvel::test;
using quorvel::test::FakeClock;
using quorvel::test::FakeVolumeTable;
using quorvel::test::ReadAll;
using quorvel::test::RecordingNotifier;
using quorvel::test::ScriptedPrompts;
using quorvel::test::TestProgramFolder;

namespace {

// Every time lies on one fixed day, so only the hour and minute change between ticks.
QDateTime At(int hour, int minute) {
    return QDateTime(QDate(2024, 6, 3), QTime(hour, minute));
}

// A console over its own program folder, created, with the test's clock and
// popups. The clock and the notifier outlive the window that points at them.
struct Console : ConsoleFixture {
    // Asks ConsoleFixture for a clock, a notifier and volumes of its own.
    Console() : ConsoleFixture({.clock = true, .notifier = true, .volumes = true}) {}

    // The creation sequence, then a daily backup at 10:30 to a target folder
    // never chosen.
    bool Create() {
        // FormCreate has to succeed before the settings are changed. The clock is set to midnight,
        // so no time of the schedule has passed yet.
        if (!form.FormCreate())
            return false;
        clock.now = At(0, 0);
        Settings(form).strategy.mode = 3;
        Settings(form).strategy.hour = 10;
        Settings(form).strategy.minute = 30;
        return true;
    }

    void TickAt(int hour, int minute) {
        // Sets the clock, then calls the timer slot directly, so the scheduler sees exactly this
        // minute without a real timer running.
        clock.now = At(hour, minute);
        form.CheckTimerTimer();
    }

    QString workLog() const {
        // The work log is read as UTF-8 text.
        return QString::fromUtf8(ReadAll(folder.file(QLatin1String(kWorkLogName))));
    }
};

// These are the three strings the notifier gets when no target folder is set. Create never chooses
// one, so each scheduled run here ends with this popup.
const QStringList kNoTargetPopup{QStringLiteral("错误提示:"), QString(),
                                 QStringLiteral("目标文件夹未设置!!!")};

} // namespace

class TestBackupConsole : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void schedulerPressesBackup();
    void pressWhileEditingIsDropped_data();
    void pressWhileEditingIsDropped();
    void dueWhileEditingRunsAfterwards();
    void trayItemStartsAndStops();
    void backupFromTheConsoleCopiesAndRecords();
    void mountedTargetDiskStartsAnOwedBackup();
    void diskCheckAfterABackupAndFromTheMenu();
};

void TestBackupConsole::cleanup() {
    // Both flags are globals: a test that sets them, such as trayItemStartsAndStops, would
    // otherwise leave them set for the next test.
    BackupStop = false;
    RestoreStop = false;
}

void TestBackupConsole::schedulerPressesBackup() {
    Console console;
    TMainForm& form = console.form;
    QVERIFY(console.Create());
    QVERIFY(form.Properties().asDestinationDirectory.isEmpty());
    QAction* tray = TrayBackupAction(form);

    // One minute before the scheduled time nothing starts and the first panel stays shown.
    console.TickAt(10, 29);
    QCOMPARE(form.State(), Idle);
    QCOMPARE(console.currentView(), QStringLiteral("Panel1"));

    // At 10:30 the scheduler presses backup: Panel9 is shown, the tray item becomes the stop item,
    // menus are disabled and the tray icon index is 2.
    console.TickAt(10, 30);
    QCOMPARE(form.State(), BackingUp);
    QCOMPARE(console.currentView(), QStringLiteral("Panel9"));
    QCOMPARE(tray->text(), QStringLiteral("中止备份(&S)"));
    QVERIFY(tray->isEnabled());
    QVERIFY(StopButton(form)->isEnabled());
    QVERIFY(!console.menusEnabled());
    QCOMPARE(form.TrayIconIndex(), 2);
    QCOMPARE(form.TrayHint(), QStringLiteral("数据增量备份系统(正在备份)"));

    // The task thread hands the run to this thread; its end message makes
    // the console idle again.
    QTRY_COMPARE_WITH_TIMEOUT(form.State(), Idle, 30000);
    // Exactly one popup, the missing-target one, and the run's reason is also in the work log.
    QCOMPARE(console.notifier.shown, QList<QStringList>{kNoTargetPopup});
    QVERIFY2(console.workLog().contains(QStringLiteral("目标文件夹未设置")),
             qPrintable(console.workLog()));
    QCOMPARE(tray->text(), QStringLiteral("立即备份(&I)"));
    QVERIFY(tray->isEnabled());
    QVERIFY(console.menusEnabled());
    QVERIFY(!StopButton(form)->isEnabled());
    QCOMPARE(form.TrayIconIndex(), 0);
    QCOMPARE(form.TrayHint(), QStringLiteral("数据增量备份系统(空闲)"));
    // A run that has started leaves no backup waiting.
    QVERIFY(!BackupScheduler(form).backupPending);

    // The same minute does not start it twice.
    console.TickAt(10, 30);
    QCOMPARE(form.State(), Idle);
    QCOMPARE(console.notifier.shown.size(), 1);
    // The scheduler raised no prompts through the whole test.
    QCOMPARE(console.prompts.asked().size(), 0);
}

void TestBackupConsole::pressWhileEditingIsDropped_data() {
    QTest::addColumn<bool>("fromTray");
    QTest::newRow("button") << false;
    QTest::newRow("tray item") << true;
}

void TestBackupConsole::pressWhileEditingIsDropped() {
    QFETCH(bool, fromTray);
    Console console;
    TMainForm& form = console.form;
    QVERIFY(console.Create());
    // 10:00 is before the scheduled time, so this tick starts nothing.
    console.TickAt(10, 0);

    form.MMB_PropertiesClick();
    QCOMPARE(form.State(), Editing);
    const QString editingView = console.currentView();
    if (fromTray)
        form.PM_BackupClick();
    else
        form.ButtonBackupClick();
    // The press is dropped, not queued: the task thread stays idle and backupPending stays false.
    QCOMPARE(form.State(), Editing);
    QCOMPARE(console.currentView(), editingView);
    QCOMPARE(TaskThread(form)->State(), int(CTaskThread::Idle));
    QVERIFY(console.menusEnabled());
    QVERIFY(!BackupScheduler(form).backupPending);

    // PM_ShowClick ends editing and brings the form back to Idle.
    form.PM_ShowClick();
    QCOMPARE(form.State(), Idle);
    console.TickAt(10, 1);
    // Because the press was dropped, nothing runs afterwards either.
    QCOMPARE(form.State(), Idle);
    QCOMPARE(TaskThread(form)->State(), int(CTaskThread::Idle));
    QCOMPARE(console.notifier.shown.size(), 0);
    QCOMPARE(TrayBackupAction(form)->text(), QStringLiteral("立即备份(&I)"));
    QVERIFY(TrayBackupAction(form)->isEnabled());
}

void TestBackupConsole::dueWhileEditingRunsAfterwards() {
    Console console;
    TMainForm& form = console.form;
    QVERIFY(console.Create());
    console.TickAt(10, 29);

    form.MMB_PropertiesClick();
    QCOMPARE(form.State(), Editing);
    // Falling due while editing sets backupPending instead of starting.
    console.TickAt(10, 30);
    QCOMPARE(form.State(), Editing);
    QVERIFY(BackupScheduler(form).backupPending);
    QCOMPARE(TaskThread(form)->State(), int(CTaskThread::Idle));
    // Still editing a few minutes later: the backup keeps waiting.
    console.TickAt(10, 33);
    QCOMPARE(form.State(), Editing);
    QVERIFY(BackupScheduler(form).backupPending);

    form.PM_ShowClick();
    QCOMPARE(form.State(), Idle);
    // Once editing has ended, the first tick starts the waiting backup even though 10:30 has
    // passed, and it clears backupPending.
    console.TickAt(10, 34);
    QCOMPARE(form.State(), BackingUp);
    QVERIFY(!BackupScheduler(form).backupPending);
    QCOMPARE(console.currentView(), QStringLiteral("Panel9"));

    QTRY_COMPARE_WITH_TIMEOUT(form.State(), Idle, 30000);
    QCOMPARE(console.notifier.shown, QList<QStringList>{kNoTargetPopup});

    // One press only.
    console.TickAt(10, 35);
    // The pending flag was used up by that single run.
    QCOMPARE(form.State(), Idle);
}

void TestBackupConsole::trayItemStartsAndStops() {
    Console console;
    TMainForm& form = console.form;
    QVERIFY(console.Create());
    console.TickAt(9, 0);

    // A stop left over from an earlier run does not end the new one at once.
    BackupStop = true;
    form.PM_BackupClick();
    QCOMPARE(form.State(), BackingUp);
    // Starting a run clears BackupStop, so the earlier stop is not seen by the new run.
    QVERIFY(!BackupStop);
    QVERIFY(StopButton(form)->isEnabled());

    // The same tray item now reads "中止备份" and presses the stop button.
    form.PM_BackupClick();
    // Stopping sets both global stop flags and disables the stop button. The state stays BackingUp
    // until the task thread ends the run.
    QVERIFY(BackupStop);
    QVERIFY(RestoreStop);
    QVERIFY(!StopButton(form)->isEnabled());
    QCOMPARE(form.State(), BackingUp);
    QCOMPARE(TrayBackupAction(form)->text(), QStringLiteral("中止备份(&S)"));

    QTRY_COMPARE_WITH_TIMEOUT(form.State(), Idle, 30000);
    QCOMPARE(TrayBackupAction(form)->text(), QStringLiteral("立即备份(&I)"));
    QVERIFY(console.menusEnabled());
}

// A full application object is needed because the tests create widgets.
QTEST_MAIN(TestBackupConsole)
// The whole road through the window: the set applied in its view, "立即备份"
// pressed, the task handed over by the task thread, files copied to a real
// volume, the summary shown, the window idle again.
void TestBackupConsole::backupFromTheConsoleCopiesAndRecords() {
    REQUIRE_VOLUME(test::TestVolume::Kind::Ext4);
    auto volume = test::TestVolume::Ext4(32);
    QVERIFY(volume);
    QTemporaryDir sources;
    const QString source = sources.path() + "/docs";
    QDir().mkpath(source + "/sub");
    test::WriteAll(source + "/a.txt", "first");
    test::WriteAll(source + "/sub/b.txt", "second");

    TestProgramFolder folder;
    ScriptedPrompts prompts;
    RecordingNotifier notifier;
    // Real system volumes are used here, so the form sees the mounted test volume.
    TMainForm form(prompts, SystemVolumes(), test::SeamsWith(nullptr, &notifier));
    QVERIFY(form.FormCreate());
    form.MMB_PropertiesClick();
    // Each setNextFolder answers the folder dialog of the next click, so the source must be set
    // before ButtonAddDirClick and the target before ButtonSelectBackupPathClick.
    prompts.setNextFolder(source);
    BackupSetView(form)->ButtonAddDirClick();
    prompts.setNextFolder(volume->mountPoint() + "/backup");
    BackupSetView(form)->ButtonSelectBackupPathClick();
    BackupSetView(form)->ButtonApplyClick();
    // No prompt came that the script did not expect.
    QCOMPARE(prompts.unexpected(), 0);
    // Applying the set stores the serial number of the volume that holds the target.
    QCOMPARE(quint32(form.Properties().DestinationSerialNumber), volume->serial());

    form.MMB_BackupClick(); // leaves the editing state, as the menu does
    form.ButtonBackupClick();
    QCOMPARE(form.State(), BackingUp);
    QTRY_COMPARE_WITH_TIMEOUT(form.State(), Idle, 60000);
    // The single popup is the summary for the two files.
    QCOMPARE(notifier.shown.size(), 1);
    QCOMPARE(notifier.shown[0][0], QStringLiteral("本次成功备份 2 个文件"));
    // The copy lies under the target, in the folder BackupDiskFolderOf gives for the source,
    // followed by the source's last name.
    const QString mirror = volume->mountPoint() + "/backup/" + BackupDiskFolderOf(source) + "docs/";
    QCOMPARE(ReadAll(mirror + "sub/b.txt"), QByteArray("second"));
    QVERIFY(ProgressListLines(form).contains("备份 成功 " + source + "/a.txt"));
    // The overall progress bar ends at 2, one step per copied file.
    QCOMPARE(ProgressAll(form)->value(), 2);
    QVERIFY(!StopButton(form)->isEnabled());
    // The run leaves its info file in the target folder.
    QVERIFY(QFile::exists(volume->mountPoint() + "/backup/Quorvel.BackupInfo"));
    QCOMPARE(TrayBackupAction(form)->text(), QStringLiteral("立即备份(&I)"));
}

// A new installation backs up when its disk is mounted: the backup owed by
// the daily schedule starts as soon as the disk appears (at another folder
// here), and the popup says why.
void TestBackupConsole::mountedTargetDiskStartsAnOwedBackup() {
    REQUIRE_VOLUME(test::TestVolume::Kind::Ext4);
    auto volume = test::TestVolume::Ext4(32);
    QVERIFY(volume);
    QTemporaryDir sources;
    test::WriteAll(sources.path() + "/a.txt", "first");

    TestProgramFolder folder;
    ScriptedPrompts prompts;
    RecordingNotifier notifier;
    TMainForm form(prompts, SystemVolumes(), test::SeamsWith(nullptr, &notifier));
    QVERIFY(form.FormCreate());
    // A newly created form has backupOnDiskArrival turned on.
    QVERIFY(form.Properties().backupOnDiskArrival);
    form.MMB_PropertiesClick();
    prompts.setNextFolder(sources.path());
    BackupSetView(form)->ButtonAddDirClick();
    prompts.setNextFolder(volume->mountPoint() + "/backup");
    BackupSetView(form)->ButtonSelectBackupPathClick();
    BackupSetView(form)->ButtonApplyClick();
    form.MMB_BackupClick(); // leaves the editing state
    QCOMPARE(prompts.unexpected(), 0);

    // The volume reappears at another mount point. The test waits up to ten seconds for the
    // arrival popup.
    QVERIFY(volume->RemountElsewhere());
    QTRY_COMPARE_WITH_TIMEOUT(notifier.shown.size(), 1, 10000);
    QCOMPARE(notifier.shown[0], (QStringList{QStringLiteral("提示:"), QString(),
                                             QStringLiteral("检测到备份磁盘，自动开始备份")}));
    // The arrival popup comes while the run is still going.
    QCOMPARE(form.State(), BackingUp);
    QTRY_COMPARE_WITH_TIMEOUT(form.State(), Idle, 60000);
    QCOMPARE(notifier.shown.last()[0], QStringLiteral("本次成功备份 1 个文件"));

    // Mounted again once the backup ran: nothing is owed until the next day.
    QVERIFY(volume->RemountElsewhere());
    // After a real wait of 1.5 seconds there is still no new run and no new popup.
    QTest::qWait(1500);
    QCOMPARE(form.State(), Idle);
    QCOMPARE(notifier.shown.size(), 2);
}

// Every day, the backup ends with the read check of its disk, reported in
// its end popup; "检查备份磁盘" runs the check alone, which lists and sets
// aside a copy damaged since.
void TestBackupConsole::diskCheckAfterABackupAndFromTheMenu() {
    REQUIRE_VOLUME(test::TestVolume::Kind::Ext4);
    auto volume = test::TestVolume::Ext4(32);
    QVERIFY(volume);
    QTemporaryDir sources;
    const QString source = sources.path() + "/docs";
    QDir().mkpath(source);
    test::WriteAll(source + "/a.txt", "first");
    test::WriteAll(source + "/b.txt", "second");

    TestProgramFolder folder;
    ScriptedPrompts prompts;
    RecordingNotifier notifier;
    TMainForm form(prompts, SystemVolumes(), test::SeamsWith(nullptr, &notifier));
    QVERIFY(form.FormCreate());
    form.MMB_PropertiesClick();
    prompts.setNextFolder(source);
    BackupSetView(form)->ButtonAddDirClick();
    prompts.setNextFolder(volume->mountPoint() + "/backup");
    BackupSetView(form)->ButtonSelectBackupPathClick();
    BackupSetView(form)->ButtonApplyClick();
    // A value of one day makes the disk check due at the end of the backup below.
    Settings(form).diskCheckDays = 1;

    form.MMB_BackupClick();
    form.ButtonBackupClick();
    QTRY_COMPARE_WITH_TIMEOUT(form.State(), Idle, 60000);
    QCOMPARE(notifier.shown.size(), 1);
    // The end popup's third string, its text, ends with the check's result: two copies, none with
    // a problem.
    QVERIFY2(notifier.shown[0][2].endsWith("\n检查备份磁盘：检查了 2 个副本，0 个有问题"),
             qPrintable(notifier.shown[0][2]));

    const QString mirror = volume->mountPoint() + "/backup/" + BackupDiskFolderOf(source) + "docs/";
    test::WriteAll(mirror + "a.txt", "firsT"); // same size: the time tells nothing either
    QFile copy(mirror + "a.txt");
    QVERIFY(copy.open(QIODevice::ReadWrite));
    // The copy gets back the source's modification time, so size and time match and only reading
    // the content can find the change.
    QVERIFY(copy.setFileTime(QFileInfo(source + "/a.txt").lastModified(),
                             QFileDevice::FileModificationTime));
    copy.close();
    // The menu's check runs without a backup, but the form is in BackingUp while it runs.
    form.MMB_DiskCheckClick();
    QCOMPARE(form.State(), BackingUp);
    QTRY_COMPARE_WITH_TIMEOUT(form.State(), Idle, 60000);
    QCOMPARE(notifier.shown.size(), 2);
    QCOMPARE(notifier.shown[1],
             (QStringList{"检查备份磁盘", "检查备份磁盘：检查了 2 个副本，1 个有问题",
                          "其中 1 个副本已损坏：内容与备份时不同（1 个已移到 Quorvel.Damaged，"
                          "下次备份时重新复制）"}));
    QVERIFY(ProgressListLines(form).contains("副本已损坏：内容与备份时不同：" + mirror + "a.txt"));
    QVERIFY(!StopButton(form)->isEnabled());
    // The damaged copy is no longer in the mirror, so the next backup copies it again.
    QVERIFY(!QFile::exists(mirror + "a.txt"));
}

#include "tst_backupconsole.moc"
