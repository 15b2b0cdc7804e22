#pragma once

#include "FakeClock.h"
#include "RecordingNotifier.h"
#include "ScriptedPrompts.h"
#include "TestFolder.h"
#include "TestVolumes.h"
#include "config/CatalogueRebuild.h"
#include "config/SettingsStore.h"
#include "gui/ConsoleSeams.h"
#include "gui/MainForm.h"

#include <QDesktopServices>
#include <QSystemTrayIcon>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace quorvel {
class CTaskThread;
class ElidedLabel;
class ProgressPanel;
class TTrayTip;
class TBackupSetView;
class TDiskLabelView;
class TRebuildView;
class TRestoreView;
class TTreeSelectDlg;
} // namespace quorvel

namespace quorvel::test {

// The real program's seams but for the clock and where popups go.
inline ConsoleSeams SeamsWith(const Clock* clock, Notifier* notifier) {
    ConsoleSeams seams;
    seams.clock = clock;
    seams.notifier = notifier;
    return seams;
}

// The console's seams as a test sets them, before or while it runs: each
// seam asks the member as it is at that moment, and one left empty does what
// the real program does.
struct ConsoleHooks {
    std::function<bool()> trayAvailable;
    std::function<bool(const QUrl&)> openUrl;
    std::function<bool(const QString& folder, BackupProperties&)> rebuildCatalogue;
    std::function<bool(BackupProperties&)> loadSettings;

    ConsoleSeams Seams(const Clock* clock = nullptr, Notifier* notifier = nullptr) {
        ConsoleSeams seams;
        seams.clock = clock;
        seams.notifier = notifier;
        seams.trayAvailable = [this] {
            return trayAvailable ? trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
        };
        seams.openUrl = [this](const QUrl& url) {
            return openUrl ? openUrl(url) : QDesktopServices::openUrl(url);
        };
        seams.rebuildCatalogue = [this](const QString& folder, BackupProperties& properties) {
            return rebuildCatalogue ? rebuildCatalogue(folder, properties)
                                    : RebuildCatalogue(folder, properties);
        };
        seams.loadSettings = [this](BackupProperties& properties) {
            return loadSettings ? loadSettings(properties) : LoadSettings(properties);
        };
        return seams;
    }
};

// Which of the console's seams a test fakes with the fixture's own parts;
// each one left false is the real program's.
struct ConsoleFakes {
    bool clock = false;    // the fixture's clock
    bool notifier = false; // popups recorded by the fixture's notifier
    bool volumes = false;  // the fixture's volume table instead of the one given
    // A tray host always present, and a test that opens a browser fails.
    bool trayNoBrowser = false;
};

// One console for a test: a program folder of its own, scripted prompts and
// the window, with the fakes asked for.
class ConsoleFixture {
public:
    // clock: the one the window reads when the fixture's is not faked (the
    // system clock when null).
    explicit ConsoleFixture(ConsoleFakes fakes = {}, const VolumeTable& given = SystemVolumes(),
                            const Clock* givenClock = nullptr);

    // The creation sequence; the test program stops when the console cannot
    // start.
    void Start();

    // The object name of the view in front, empty when there is none.
    QString currentView() const;
    // The item of menu with text, null when it has none.
    static QAction* menuItem(QMenu* menu, const QString& text);
    QAction* trayItem(const QString& text) const;
    // The item with text in any menu of the menu bar.
    QAction* mainMenuItem(const QString& text) const;
    // Whether every menu of the menu bar is enabled.
    bool menusEnabled() const;
    // The last thing the prompts were asked, empty before the first.
    PromptRequest lastAsked() const;

    TestProgramFolder folder;
    ScriptedPrompts prompts;
    FakeVolumeTable volumes;
    FakeClock clock;
    RecordingNotifier notifier;
    ConsoleHooks hooks;
    TMainForm form;
};

// The modal dialog once one is up; null when none came within five seconds.
QWidget* WaitForModal();
// Whether dialog became the modal one within five seconds.
bool WaitForModal(const QWidget* dialog);

// The console's parts as a test reaches them: widgets, actions and timers by
// their object names, the window's own parts by their types.
QStackedWidget* Views(const TMainForm& form);
QWidget* View(const TMainForm& form, Panel panel);
QString StatusText(const TMainForm& form);
QTimer* MainTimer(const TMainForm& form);
QMenu* TrayMenu(const TMainForm& form);
QAction* TrayBackupAction(const TMainForm& form);
QAction* AutoRunAction(const TMainForm& form);
QAction* RunMinAction(const TMainForm& form);
QAction* RunTopAction(const TMainForm& form);
ProgressPanel& Progress(const TMainForm& form);
QPushButton* StopButton(const TMainForm& form);
QStringList ProgressListLines(const TMainForm& form);
QProgressBar* ProgressFile(const TMainForm& form);
QProgressBar* ProgressAll(const TMainForm& form);
QLabel* LabelTaskName(const TMainForm& form);
ElidedLabel* LabelFileName(const TMainForm& form);
QLabel* LabelProgress(const TMainForm& form);
QPlainTextEdit* MemoCollect(const TMainForm& form);
TBackupSetView* BackupSetView(const TMainForm& form);
TRebuildView* RebuildView(const TMainForm& form);
TRestoreView* RestoreView(const TMainForm& form);
TDiskLabelView* DiskLabelView(const TMainForm& form);
TTreeSelectDlg* TreeSelectDialog(const TMainForm& form);
RestoreQueue& PendingRestore(const TMainForm& form);
QSystemTrayIcon* TrayIcon(const TMainForm& form);
TTrayTip* WelcomeTip(const TMainForm& form);
CTaskThread* TaskThread(const TMainForm& form);
bool FirstTickDone(const TMainForm& form);
Scheduler& BackupScheduler(const TMainForm& form);
// The settings record the window works with, to change as a loaded record
// would be.
BackupProperties& Settings(const TMainForm& form);
// Puts the window in a state as its own tasks and views do.
void SetState(const TMainForm& form, ConsoleState state);
// Out of the way of a modal dialog, then back to the stay-on-top option.
void RestoreStayOnTop(const TMainForm& form);
// "退出系统" answered with "是".
void ExitConfirmed(TMainForm& form, ScriptedPrompts& prompts);

} // namespace quorvel::test
