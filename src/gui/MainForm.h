#pragma once

#include "config/BackupProperties.h"
#include "config/Scheduler.h"
#include "engine/BackupTask.h"
#include "gui/ConsoleSeams.h"
#include "gui/PushForm.h"
#include "platform/Clock.h"
#include "platform/VolumeTable.h"
#include "restore/RestoreQueue.h"

#include <QMainWindow>
#include <QStringList>

#include <array>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;

namespace quorvel {

class AboutView;
class BackupTaskController;
class ConsoleTray;
class CTaskThread;
class ElidedLabel;
class ImmediateBackupView;
class ProgressPanel;
class Prompts;
class RestoreSummaryView;
class TTrayTip;
class WelcomeView;
class WindowPlacement;
class TBackupSetView;
class TModeSetDlg;
class TRebuildView;
class TDiskLabelView;
class TRestoreView;
class TTreeSelectDlg;

enum ConsoleState { Idle = 0, BackingUp = 1, Restoring = 2, Editing = 3, Rebuilding = 4 };

// The views of the console, by the number of the panel that holds each.
enum class Panel {
    Welcome = 1,
    Rebuild = 2,
    ImmediateBackup = 3,
    BackupSet = 4,
    Restore = 5,
    DiskLabels = 6,
    About = 8,
    Progress = 9,
    RestoreSummary = 10,
};

// The console: a small fixed-size window with menus, a status bar and one
// view in front, reachable from its tray icon while hidden.
class TMainForm final : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(Prompts& prompts, const VolumeTable& volumes = SystemVolumes(),
                       ConsoleSeams seams = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The creation sequence. False when the program must end: the program
    // folder cannot be written, or the catalogue cannot be prepared (and the
    // user did not have an unreadable one set aside).
    bool FormCreate();

    // Window state.
    ConsoleState consoleState = Idle;
    int trayIconIndex = 0;
    bool exitConfirmed = false;
    BackupProperties properties;
    bool autoRun = false;

    bool EnterView();
    void ClaimEditing();
    void RefreshTray();
    QString TrayHint() const;

    // Handlers keep the names of the controls they serve: MMF_ the file menu,
    // MMB_ the backup menu, MMR_ the restore menu, MMM_ the label menu, MMH_
    // the help menu, PM_ the tray menu, Button… the buttons of the views.
    void MMF_RevertDBClick();
    void MMF_ExitClick();
    void PM_ShowClick();
    void MMH_AboutClick();
    void MMH_HelpClick();
    void MMB_PropertiesClick();
    void MMB_ModeClick();
    void MMR_RevertClick();
    void MMM_MarkClick();
    void MMF_AutoRunClick();
    void MMF_RunMinClick();
    void MMF_RunTopClick();
    void MMB_BackupClick();
    void ButtonBackupClick();
    void ButtonSelectDBPathClick();
    void ButtonRevertDBClick();
    void PM_BackupClick();
    void ButtonStopClick();
    // "立即恢复": the restore run, then its summary.
    void ButtonRevertClick();
    void SetMenusEnabled(bool on);
    // Busy: a task, a rebuild or an editing view, or the exit question open.
    bool Busy() const { return consoleState != Idle || exitQuestionOpen_; }

    // A backup asked for from outside the window (the command line): started
    // as "立即备份" starts one. The empty text when it started, else why it
    // cannot start now.
    QString StartRequestedBackup();
    // Stops a running backup as "中止备份" does.
    void StopRequestedBackup();

    // The window's side of a restore run: the progress view for a restore,
    // the Restoring state and the menus off; then back to idle.
    void EnterRestoring();
    void LeaveRestoring();

    // Stores the settings record, unless it could not be read at start-up
    // (saving then would put defaults over what is stored); the user is told
    // why when it is not stored. True when stored.
    bool StoreSettings();
    bool SettingsLoaded() const { return settingsLoaded_; }

    // Hides the window to the tray; without a tray host it is minimised, so it
    // can always be reached again.
    void HideWindow();

    Scheduler& BackupScheduler() { return scheduler_; }
    QAction* TrayBackupAction() const { return trayBackup_; }
    QMenu* TrayMenu() const { return trayMenu_; }
    QPushButton* StopButton() const;

    // Out of the way of a modal dialog, then back to the stay-on-top option.
    void RestoreStayOnTop();

    TBackupSetView* BackupSetView() const { return backupSetView_; }
    TRebuildView* RebuildView() const { return rebuildView_; }
    TRestoreView* RestoreView() const { return restoreView_; }
    TDiskLabelView* DiskLabelView() const { return diskLabelView_; }
    QPlainTextEdit* MemoCollect() const;
    TModeSetDlg* StrategyDialog() const { return strategyDialog_; }
    TTreeSelectDlg* TreeSelectDialog() const { return treeSelectDlg_; }
    // The disks the next restore works through.
    RestoreQueue& PendingRestore() { return restoreQueue_; }
    QAction* RunTopAction() const { return runTopAction_; }
    QAction* RunMinAction() const { return runMinAction_; }
    QAction* AutoRunAction() const { return autoRunAction_; }
    void MainTimerTimer();
    void CheckTimerTimer();

    // The progress view the tasks drive.
    ProgressPanel& Progress() const { return *progress_; }
    QStringList ProgressListLines() const;
    QProgressBar* ProgressFile() const;
    QProgressBar* ProgressAll() const;
    QLabel* LabelTaskName() const;
    ElidedLabel* LabelFileName() const;
    QLabel* LabelProgress() const;

    // For tests and the tray.
    QStackedWidget* Views() const { return views_; }
    QWidget* View(Panel panel) const;
    QString StatusText() const;
    QTimer* MainTimer() const { return mainTimer_; }
    QSystemTrayIcon* TrayIcon() const;
    TTrayTip* WelcomeTip() const;
    CTaskThread* TaskThread() const;
    bool FirstTickDone() const { return firstTickDone_; }

Q_SIGNALS:
    // How a backup task went, once the window is idle again.
    void backupEnded(const BackupOutcome& outcome);

protected:
    void closeEvent(QCloseEvent* event) override; // FormClose
    void showEvent(QShowEvent* event) override;   // FormShow
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildMenus();
    void BuildViews();
    void BuildStatusBar();
    bool PrepareStartup();
    bool SetUnreadableCatalogueAside(const QString& path);
    void LoadStartupSettings();
    bool SaveSettingsNow();
    void ShowWelcomeView();
    void SetOptionMarks();
    void StartTaskView(const QString& task, const QString& stopCaption, ConsoleState state);
    void TaskDone();
    void BackupFinished(const BackupOutcome& outcome);
    // The one way a view comes to the front: its background, status line and
    // panel.
    void OpenView(Panel panel, const QString& status);
    void BringToFront(Panel panel);
    void SetViewStatus(const QString& text);
    void TrayIconClick();
    void FormShow();
    bool TrayHostPresent() const;
    bool TaskRunning() const { return consoleState == BackingUp || consoleState == Restoring; }
    QWidget* PanelWidget(Panel panel) const { return panels_[std::size_t(panel)]; }

    Prompts& prompts_;
    const VolumeTable& volumes_;
    SystemClock systemClock_;
    PopupNotifier popups_;
    ConsoleSeams seams_; // each filled, the real program's where left empty
    Scheduler scheduler_;
    QList<QMenu*> mainMenus_;
    QList<QAction*> trayTaskItems_;
    TModeSetDlg* strategyDialog_ = nullptr;
    TTreeSelectDlg* treeSelectDlg_ = nullptr;
    RestoreQueue restoreQueue_;
    WelcomeView* welcomeView_ = nullptr;
    ImmediateBackupView* immediateBackupView_ = nullptr;
    AboutView* aboutView_ = nullptr;
    RestoreSummaryView* restoreSummaryView_ = nullptr;
    ProgressPanel* progress_ = nullptr;
    TBackupSetView* backupSetView_ = nullptr;
    TRebuildView* rebuildView_ = nullptr;
    TRestoreView* restoreView_ = nullptr;
    TDiskLabelView* diskLabelView_ = nullptr;
    BackupTaskController* tasks_ = nullptr;
    ConsoleTray* tray_ = nullptr;
    WindowPlacement* placement_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QAction* trayBackup_ = nullptr;
    QAction* autoRunAction_ = nullptr;
    QAction* runMinAction_ = nullptr;
    QAction* runTopAction_ = nullptr;
    QStackedWidget* views_ = nullptr;
    std::array<QWidget*, 11> panels_{}; // by panel number
    QLabel* statusView_ = nullptr;
    QLabel* statusClock_ = nullptr;
    QTimer* mainTimer_ = nullptr;
    QTimer* checkTimer_ = nullptr;
    bool firstTickDone_ = false;
    bool settingsLoaded_ = false;
    bool exitQuestionOpen_ = false;
    bool restoreAllowed_ = false; // the next un-minimise is the console's own
};

} // namespace quorvel
