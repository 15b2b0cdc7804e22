#pragma once

#include "config/BackupProperties.h"
#include "config/Scheduler.h"
#include "engine/BackupRun.h"
#include "engine/ProgressView.h"
#include "engine/WindowStacking.h"
#include "gui/PushForm.h"
#include "gui/TrayTip.h"
#include "platform/Clock.h"
#include "platform/VolumeTable.h"
#include "restore/RestoreQueue.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QMainWindow>
#include <QMargins>
#include <QPointer>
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
class ProgressThrottle;
}
class QUrl;

namespace quorvel {

class CTaskThread;
class ElidedLabel;
class Prompts;
class ReadOnlyMemo;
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
class TMainForm final : public QMainWindow, public ProgressView, public WindowStacking {
    Q_OBJECT
public:
    explicit TMainForm(Prompts& prompts, const VolumeTable& volumes = SystemVolumes(),
                       QWidget* parent = nullptr);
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
    // A run found another catalogue's copy in folder: asks whether to
    // rebuild from it, and opens the rebuild view on it.
    void OfferRebuild(const QString& folder);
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
    // Told how every backup task went, once the window is idle again.
    std::function<void(const BackupOutcome&)> backupEnded;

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

    // Test seams: the clock the scheduler reads, where popups go, how the
    // catalogue is rebuilt and the settings loaded, how the help file is
    // opened, and whether a tray host is there.
    void SetClock(const Clock* clock);
    void SetNotifier(Notifier* notifier) { notifier_ = notifier ? notifier : &popups_; }
    std::function<bool(const QString& folder, BackupProperties&)> rebuildCatalogue;
    std::function<bool(BackupProperties&)> loadSettings;
    std::function<bool(const QUrl&)> openUrl;
    std::function<bool()> trayAvailable;

    Scheduler& BackupScheduler() { return scheduler_; }
    BackupEnvironment& Environment() { return environment_; }
    QAction* TrayBackupAction() const { return trayBackup_; }
    QMenu* TrayMenu() const { return trayMenu_; }
    QPushButton* StopButton() const { return buttonStop_; }

    // Out of the way of a modal dialog, then back to the stay-on-top option.
    void MakeNormalWindow() override;
    void RestoreStayOnTop() override;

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

    // Progress view.
    void ShowProgressLine(const QString& text) override;
    void SetStatusText(const QString& text) override;
    void ResetOverallProgress() override;
    void SetOverallMaximum(int n) override;
    void StepOverallProgress() override;
    void StepFileBar() override;
    void ResetFileBar() override;
    void ClearProgressLines() override;
    void ShowFileName(const QString& path) override;
    void ShowCopyProgress(qint64 done, qint64 size) override;
    static constexpr qint64 kNamedCopyBytes = 1 << 20;
    // A progress bar costs about a millisecond to draw: ten times a second
    // is enough to follow; events run every 25 ms.
    static constexpr int kProgressDrawMilliseconds = 100;
    static constexpr int kEventsMilliseconds = 25;
    void EnableStopButton(bool enabled) override;
    QStringList ProgressListLines() const { return progressLines_; }
    QProgressBar* ProgressFile() const { return progressFile_; }
    QProgressBar* ProgressAll() const { return progressAll_; }
    QLabel* LabelTaskName() const { return labelTaskName_; }
    ElidedLabel* LabelFileName() const { return labelFileName_; }
    QLabel* LabelProgress() const { return labelProgress_; }

    // For tests and the tray.
    QStackedWidget* Views() const { return views_; }
    QWidget* View(Panel panel) const;
    QString StatusText() const;
    QTimer* MainTimer() const { return mainTimer_; }
    QSystemTrayIcon* TrayIcon() const { return trayIcon_; }
    TTrayTip* WelcomeTip() const { return welcomeTip_; }
    QLabel* WelcomeLabel() const { return welcomeLabel_; }
    CTaskThread* TaskThread() const { return taskThread_; }
    bool FirstTickDone() const { return firstTickDone_; }
    static QSize WindowSizeFor(int pixelsPerInch);

protected:
    void closeEvent(QCloseEvent* event) override; // FormClose
    void showEvent(QShowEvent* event) override;   // FormShow
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void BuildViews();
    void BuildStatusBar();
    QWidget* BuildWelcomeView();
    QWidget* BuildRebuildView();
    QWidget* BuildProgressView();
    QWidget* BuildAboutView();
    QWidget* BuildBackupSetView();
    QWidget* BuildImmediateBackupView();
    QWidget* BuildRestoreView();
    QWidget* BuildRestoreSummaryView();
    void BuildTrayIcon();
    bool PrepareStartup();
    bool OpenCatalogue();
    bool SetUnreadableCatalogueAside(const QString& path);
    void LoadStartupSettings();
    void ShowWelcomeView();
    void SetOptionMarks();
    void PrepareProgressView(const QString& task, const QString& stopCaption);
    void TaskDone();
    void LoadIcons();
    void BringToFront(Panel panel);
    void MoveBackgroundTo(QWidget* panel);
    void ApplyStayOnTop(bool onTop);
    void SetViewStatus(const QString& text);
    void TrayIconClick();
    void FormShow();
    void CentreWelcomeLabel();
    bool TrayHostPresent() const;
    bool TaskRunning() const { return consoleState == BackingUp || consoleState == Restoring; }

    // The welcome balloon beside the tray icon, withdrawn by the first tick.
    void ShowWelcomeTip();
    void PlaceWelcomeTip();
    void ClearWelcomeTip();

    // Size and place the outer frame (its size by the design, its place in
    // the lower right corner of the screen that holds the tray), again once
    // the window manager has framed the window.
    QScreen* TrayScreen() const;
    QMargins FrameMargins() const;
    void SizeWindow();
    void PlaceWindow();
    void WatchForFrame();

    Prompts& prompts_;
    const VolumeTable& volumes_;
    SystemClock systemClock_;
    const Clock* clock_ = &systemClock_;
    PopupNotifier popups_;
    Notifier* notifier_ = &popups_;
    Scheduler scheduler_;
    BackupEnvironment environment_;
    QList<QMenu*> mainMenus_;
    QList<QAction*> trayTaskItems_;
    QPlainTextEdit* memoBackupSource_ = nullptr;
    QLineEdit* editBackupPath_ = nullptr;
    QPlainTextEdit* memoBackupMode_ = nullptr;
    TModeSetDlg* strategyDialog_ = nullptr;
    TTreeSelectDlg* treeSelectDlg_ = nullptr;
    RestoreQueue restoreQueue_;
    TBackupSetView* backupSetView_ = nullptr;
    TRebuildView* rebuildView_ = nullptr;
    TRestoreView* restoreView_ = nullptr;
    TDiskLabelView* diskLabelView_ = nullptr;
    ReadOnlyMemo* memoCollect_ = nullptr;
    CTaskThread* taskThread_ = nullptr;
    std::array<QIcon, 4> icons_;
    QSystemTrayIcon* trayIcon_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QAction* trayBackup_ = nullptr;
    QAction* autoRunAction_ = nullptr;
    QAction* runMinAction_ = nullptr;
    QAction* runTopAction_ = nullptr;
    QStackedWidget* views_ = nullptr;
    std::array<QWidget*, 11> panels_{}; // by panel number
    QWidget* PanelWidget(Panel panel) const { return panels_[std::size_t(panel)]; }
    QLabel* background_ = nullptr;
    QLabel* welcomeLabel_ = nullptr;
    QLabel* statusView_ = nullptr;
    QLabel* statusClock_ = nullptr;
    ReadOnlyMemo* memoShowFile_ = nullptr;
    QProgressBar* progressFile_ = nullptr;
    QProgressBar* progressAll_ = nullptr;
    QLabel* labelTaskName_ = nullptr;
    ElidedLabel* labelFileName_ = nullptr;
    QLabel* labelProgress_ = nullptr;
    QPushButton* buttonStop_ = nullptr;
    QTimer* mainTimer_ = nullptr;
    QTimer* checkTimer_ = nullptr;
    QTimer* tipTimer_ = nullptr;
    QTimer* frameTimer_ = nullptr;
    int frameChecks_ = 0;
    QPointer<TTrayTip> welcomeTip_;
    int tipWaits_ = 0;
    QStringList progressLines_;
    // What the engine reported last, drawn by progressThrottle_: the list's
    // lines, the file name, the two bars and the counter.
    ProgressThrottle* progressThrottle_ = nullptr;
    QString pendingFileName_;
    bool fileNamePending_ = false;
    int overallPosition_ = 0;
    bool positionPending_ = false;
    bool linesPending_ = false;
    int fileBarPosition_ = 0;
    bool fileBarPending_ = false;
    QElapsedTimer sinceFileBarEvents_;
    void ApplyProgress();
    bool firstTickDone_ = false;
    bool changingFlags_ = false;
    bool settingsLoaded_ = false;
    bool exitQuestionOpen_ = false;
    bool restoreAllowed_ = false; // the next un-minimise is the console's own
    BackupOutcome lastOutcome_;   // of the task that ran last, until its end is handled
};

} // namespace quorvel
