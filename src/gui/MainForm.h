#pragma once

#include "config/BackupProperties.h"
#include "engine/BackupTask.h"
#include "engine/TaskHost.h"
#include "gui/ConsoleActivity.h"
#include "gui/ConsoleSeams.h"
#include "gui/ConsoleSettings.h"
#include "gui/ConsoleViewStack.h"
#include "gui/SessionNotifier.h"
#include "platform/Clock.h"
#include "platform/VolumeTable.h"
#include "restore/RestoreQueue.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QTimer;

namespace quorvel {

class AboutView;
class BackupTaskController;
class ConsoleActivity;
enum class MenuCommand;
class ConsoleMenus;
class ConsoleRestoreRun;
class ConsoleSettings;
class ConsoleStatusBar;
class ConsoleTimers;
class ConsoleTray;
class DiskArrivalWatch;
class UnminimiseGuard;
class ImmediateBackupView;
class ProgressPanel;
class Prompts;
class RestoreSummaryView;
class WelcomeView;
class WindowPlacement;
class TBackupSetView;
class TModeSetDlg;
class TRebuildView;
class TDiskLabelView;
class TRestoreView;
class TTreeSelectDlg;

// The console: a small fixed-size window with menus, a status bar and one
// view in front, reachable from its tray icon while hidden. It wires its
// parts together; each handler hands the work to the part that does it.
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

    ConsoleState State() const { return activity_->State(); }
    const BackupProperties& Properties() const { return settings_->Record(); }
    bool SettingsLoaded() const { return settings_->Loaded(); }
    bool ExitConfirmed() const { return exitConfirmed_; }
    bool AutoRun() const { return autoRun_; }
    int TrayIconIndex() const { return activity_->TrayPictureIndex(); }
    QString TrayHint() const { return activity_->TrayHint(); }
    // Busy: a task, a rebuild or an editing view, or the exit question open.
    bool Busy() const { return activity_->Busy(); }

    // Leaving an editing view for another: true when the window may show it.
    bool EnterView();
    void ClaimEditing();
    void RefreshTray();

    // Handlers keep the names of the controls they serve: MMF_ the file menu,
    // MMB_ the backup menu, MMR_ the restore menu, MMM_ the label menu, MMH_
    // the help menu, PM_ the tray menu, Button… the buttons of the views.
    void MMF_RevertDBClick();
    // "备份历史": the tasks of the catalogue in a dialog over the console.
    void MMF_HistoryClick();
    // A run found another catalogue's copy in folder: asks whether to
    // rebuild from it, and opens the rebuild view on it.
    void OfferRebuild(const QString& folder);
    void MMF_ExitClick();
    void PM_ShowClick();
    void MMH_AboutClick();
    void MMH_HelpClick();
    void MMB_PropertiesClick();
    void MMB_ModeClick();
    void MMB_DiskCheckClick();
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
    void MainTimerTimer();
    void CheckTimerTimer();
    // The target's disk was just mounted: with "插入备份磁盘时自动备份" on
    // and a backup owed by the schedule, it starts, and the popup says why.
    void TargetDiskArrived();

    // A backup asked for from outside the window (the command line): started
    // as "立即备份" starts one. The empty text when it started, else why it
    // cannot start now.
    QString StartRequestedBackup();
    // Stops a running backup as "中止备份" does.
    void StopRequestedBackup();
    // The progress view of the window's tasks.
    ProgressPanel* TaskProgress() const { return progress_; }

    // The window's side of a restore run: the progress view for a restore,
    // the Restoring state and the menus off; then back to idle.
    void EnterRestoring();
    void LeaveRestoring();

    // Stores the settings record, unless it could not be read at start-up;
    // the user is told why when it is not stored. True when stored.
    bool StoreSettings() { return settings_->Store(); }

    // Hides the window to the tray; without a tray host it is minimised, so it
    // can always be reached again.
    void HideWindow();

Q_SIGNALS:
    // How a backup task went, once the window is idle again.
    void backupEnded(const BackupOutcome& outcome);

protected:
    void closeEvent(QCloseEvent* event) override; // FormClose
    void showEvent(QShowEvent* event) override;   // FormShow
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // A handler run guarded: nothing it raises reaches the event loop.
    std::function<void()> Guarded(void (TMainForm::*handler)());
    void BindMenus();
    void BuildViews();
    void ShowWelcomeView();
    void SetOptionMarks();
    // An editing view's handler: true when the view may be shown, the window
    // shown first when asked, and the window editing from now on.
    bool EnterEditingView(bool showWindow);
    // An option of the file menu into the settings record, stored when it changed.
    void TakeOption(MenuCommand command, bool BackupProperties::*option);
    void StartTaskView(const QString& task, const QString& stopCaption, ConsoleState state);
    void TaskDone();
    void BackupFinished(const BackupOutcome& outcome);
    void EndProgram();
    // The one way a view comes to the front: its background, status line and
    // panel.
    void OpenView(Panel panel, const QString& status);
    void SetViewStatus(const QString& text);
    void TrayIconClick();
    void FormShow();
    bool TrayHostPresent() const;
    // What a backup or restore run reports to and asks through.
    TaskHost Host();
    bool TaskRunning() const { return activity_->TaskRunning(); }

    Prompts& prompts_;
    const VolumeTable& volumes_;
    SystemClock systemClock_;
    // The popup on X, the desktop's notifications on Wayland.
    SessionNotifier popups_;
    ConsoleSeams seams_; // each filled, the real program's where left empty
    ConsoleActivity* activity_ = nullptr;
    ConsoleSettings* settings_ = nullptr;
    ConsoleMenus* menus_ = nullptr;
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
    ConsoleViewStack* views_ = nullptr;
    ConsoleStatusBar* statusBar_ = nullptr;
    ConsoleTimers* timers_ = nullptr;
    DiskArrivalWatch* arrival_ = nullptr;
    QTimer* mainTimer_ = nullptr;
    UnminimiseGuard* unminimise_ = nullptr;
    std::unique_ptr<ConsoleRestoreRun> restoreRun_;
    bool exitConfirmed_ = false;
    bool autoRun_ = false;
    bool diskCheckOnly_ = false; // the next task is the read check of the backup disk alone
};

} // namespace quorvel
