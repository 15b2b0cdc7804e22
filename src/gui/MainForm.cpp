/*
 * Runs the console's main window. It owns the helpers (settings, task controller, timers, tray,
 * placement, views) and moves a single activity state between Idle, Editing and the task states.
 * Menu, tray and view handlers run through Guarded, so failures end up in the error box. Starting
 * a backup, disk check or restore puts the progress view in front and animates the tray on the
 * main timer; TaskDone returns everything to Idle. Closing the window only hides it, unless
 * EndProgram confirmed the exit first.
 */
#include "gui/MainForm.h"

#include "catalogue/CatalogueStore.h"
#include "disks/BackupDue.h"
#include "engine/FolderChoice.h"
#include "engine/Prompts.h"
#include "engine/WindowMessages.h"
#include "gui/BackupHistoryView.h"
#include "gui/BackupSetView.h"
#include "gui/BackupTaskController.h"
#include "gui/CatalogueRebuildRun.h"
#include "gui/ConsoleDiskCheck.h"
#include "gui/ConsoleMenus.h"
#include "gui/ConsoleOptions.h"
#include "gui/ConsoleRestoreRun.h"
#include "gui/ConsoleStatusBar.h"
#include "gui/ConsoleTimers.h"
#include "gui/ConsoleTray.h"
#include "gui/ConsoleViews.h"
#include "gui/DiskArrivalWatch.h"
#include "gui/DiskLabelView.h"
#include "gui/ErrorBox.h"
#include "gui/ModeSetDlg.h"
#include "gui/ProgressPanel.h"
#include "gui/RebuildView.h"
#include "gui/Resources.h"
#include "gui/RestoreView.h"
#include "gui/TrayTip.h"
#include "gui/TreeSelectDlg.h"
#include "gui/UnminimiseGuard.h"
#include "gui/WindowPlacement.h"
#include "platform/Autostart.h"
#include "platform/ProgramFolder.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <utility>

namespace quorvel {

namespace {

// Used both as the window title and in the welcome notification.
const QString kTitle = QStringLiteral("Quorvel文件快备");

} // namespace

TMainForm::TMainForm(Prompts& prompts, const VolumeTable& volumes, ConsoleSeams seams,
                     QWidget* parent)
    : QMainWindow(parent), prompts_(prompts), volumes_(volumes),
      seams_(FilledSeams(std::move(seams), systemClock_, popups_)) {
    InitResources();
    setObjectName(QStringLiteral("TMainForm"));
    autoRun_ = AutostartEnabled();
    activity_ = new ConsoleActivity(this);
    settings_ = new ConsoleSettings(prompts_, seams_.loadSettings, this);
    tasks_ = new BackupTaskController(
        this, prompts_, [this](const CopyControl& control, const QDateTime& start) {
            BackupEnvironment environment{Host(), settings_->Record(), *seams_.notifier,
                                          *seams_.clock, [this] { StoreSettings(); }};
            // std::exchange reads and clears the flag in one step, so a disk-check-only request
            // affects a single start only.
            if (std::exchange(diskCheckOnly_, false))
                return RunDiskCheckTask(environment, control);
            return RunBackupTask(environment, control, start,
                                 ScheduledDiskCheck(environment, control));
        });
    // Every task end comes back through BackupFinished, which resets the console state.
    connect(tasks_, &BackupTaskController::finished, this, &TMainForm::BackupFinished);

    tasks_->setObjectName(QStringLiteral("BackupTasks"));
    timers_ = new ConsoleTimers(
        this, prompts_, [this] { MainTimerTimer(); }, [this] { CheckTimerTimer(); });
    mainTimer_ = timers_->Main();

    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The dialogs and placement must exist before BuildViews, because the settings and restore
    // views take references to them.
    strategyDialog_ = new TModeSetDlg(this);
    treeSelectDlg_ = new TTreeSelectDlg(this);
    menus_ = new ConsoleMenus(menuBar(), this);
    BindMenus();
    tray_ = new ConsoleTray(menus_->TrayMenu(), this);
    connect(tray_, &ConsoleTray::clicked, this, Guarded(&TMainForm::TrayIconClick));
    connect(tray_, &ConsoleTray::activationRequested, this, Guarded(&TMainForm::PM_ShowClick));
    placement_ = new WindowPlacement(
        this, [this] { return tray_->Screen(); }, [this] { return Properties().isTop; });
    unminimise_ = new UnminimiseGuard(
        this, [this] { return TaskRunning(); }, [this] { return TrayHostPresent(); });
    // BuildViews dereferences placement_, strategyDialog_ and treeSelectDlg_, so it has to come
    // after them.
    BuildViews();
    statusBar_ = new ConsoleStatusBar(this);
    setStatusBar(statusBar_);
}

TMainForm::~TMainForm() {
    tray_->ClearNotification();
    tasks_->Shutdown();
}

// Returns false, and ends the program, when the settings cannot be prepared. The tray icon and
// welcome notification appear before that check.
bool TMainForm::FormCreate() {
    setWindowIcon(tray_->AppIcon());
    tray_->Show(TrayIconIndex(), TrayHint());
    tray_->showNotification(QStringLiteral("提示"), QStringLiteral("欢迎使用") + kTitle);

    if (!settings_->Prepare()) {
        EndProgram();
        return false;
    }

    placement_->SizeWindow();
    setWindowTitle(kTitle);

    layout()->activate(); // give the views their real size before placing the label
    welcomeView_->CentreLabel();

    ShowWelcomeView();
    SetOptionMarks();

    // Created only after the settings are prepared, because its callback reads the destination
    // serial number from them.
    arrival_ = new DiskArrivalWatch(
        volumes_, [this] { return quint32(Properties().DestinationSerialNumber); }, this);
    connect(arrival_, &DiskArrivalWatch::targetArrived, this,
            Guarded(&TMainForm::TargetDiskArrived));

    // The first tick does the one-time start-up work in MainTimerTimer.
    mainTimer_->start();
    return true;
}

// With exitConfirmed_ set, closeEvent really quits instead of hiding the window.
void TMainForm::EndProgram() {
    exitConfirmed_ = true;
    close();
}

void TMainForm::ShowWelcomeView() {
    OpenView(Panel::Welcome, QStringLiteral("欢迎使用!"));
}

void TMainForm::SetOptionMarks() {
    menus_->ShowOptions(autoRun_, Properties().isMin, Properties().isTop);
}

// Wraps a member handler in RunHandler, so failures go to the debug log and the error box. The
// handler's success flag is discarded.
std::function<void()> TMainForm::Guarded(void (TMainForm::*handler)()) {
    return [this, handler] { RunHandler(prompts_, [this, handler] { (this->*handler)(); }); };
}

void TMainForm::BindMenus() {
    // Every handler runs guarded: nothing it raises reaches the event loop.
    const auto on = [this](MenuCommand command, void (TMainForm::*handler)()) {
        menus_->On(command, this, Guarded(handler));
    };
    on(MenuCommand::RevertDB, &TMainForm::MMF_RevertDBClick);
    on(MenuCommand::History, &TMainForm::MMF_HistoryClick);
    on(MenuCommand::AutoRun, &TMainForm::MMF_AutoRunClick);
    on(MenuCommand::RunMin, &TMainForm::MMF_RunMinClick);
    on(MenuCommand::RunTop, &TMainForm::MMF_RunTopClick);
    on(MenuCommand::Exit, &TMainForm::MMF_ExitClick);
    on(MenuCommand::Backup, &TMainForm::MMB_BackupClick);
    on(MenuCommand::Properties, &TMainForm::MMB_PropertiesClick);
    on(MenuCommand::Mode, &TMainForm::MMB_ModeClick);
    on(MenuCommand::DiskCheck, &TMainForm::MMB_DiskCheckClick);
    on(MenuCommand::Revert, &TMainForm::MMR_RevertClick);
    on(MenuCommand::Mark, &TMainForm::MMM_MarkClick);
    on(MenuCommand::Help, &TMainForm::MMH_HelpClick);
    on(MenuCommand::About, &TMainForm::MMH_AboutClick);
    on(MenuCommand::ShowConsole, &TMainForm::PM_ShowClick);
    on(MenuCommand::TrayBackup, &TMainForm::PM_BackupClick);
}

void TMainForm::BuildViews() {
    views_ = new ConsoleViewStack(this);
    setCentralWidget(views_);
    welcomeView_ = new WelcomeView;
    rebuildView_ = new TRebuildView;
    connect(rebuildView_->ButtonSelectDBPath(), &QPushButton::clicked, this,
            Guarded(&TMainForm::ButtonSelectDBPathClick));
    connect(rebuildView_->ButtonRevertDB(), &QPushButton::clicked, this,
            Guarded(&TMainForm::ButtonRevertDBClick));
    immediateBackupView_ = new ImmediateBackupView;
    connect(immediateBackupView_, &ImmediateBackupView::backupClicked, this,
            Guarded(&TMainForm::ButtonBackupClick));
    backupSetView_ =
        new TBackupSetView(settings_->Record(), prompts_, *placement_, *strategyDialog_, volumes_);
    // The settings view saves through the form, so saving goes through StoreSettings.
    backupSetView_->saveSettings = [this] { return StoreSettings(); };
    restoreSummaryView_ = new RestoreSummaryView;
    restoreView_ =
        new TRestoreView(prompts_, *placement_, *treeSelectDlg_, volumes_, restoreQueue_);
    restoreView_->SetClock(seams_.clock);
    restoreRun_ = std::make_unique<ConsoleRestoreRun>(
        *restoreView_, restoreQueue_, *restoreSummaryView_,
        [this] { views_->BringToFront(Panel::RestoreSummary); });
    connect(restoreView_->ButtonRevert(), &QPushButton::clicked, this,
            Guarded(&TMainForm::ButtonRevertClick));
    diskLabelView_ = new TDiskLabelView(volumes_);
    aboutView_ = new AboutView;
    progress_ = new ProgressPanel;
    // The stop button is connected without a guard; it only sets flags.
    connect(progress_, &ProgressPanel::stopClicked, this, &TMainForm::ButtonStopClick);
    connect(progress_, &ProgressPanel::statusTextChanged, this, &TMainForm::SetViewStatus);

    views_->SetWelcomeView(welcomeView_);
    views_->Add(Panel::Welcome, welcomeView_);
    views_->Add(Panel::Rebuild, rebuildView_);
    views_->Add(Panel::ImmediateBackup, immediateBackupView_);
    views_->Add(Panel::BackupSet, backupSetView_);
    views_->Add(Panel::Restore, restoreView_);
    views_->Add(Panel::DiskLabels, diskLabelView_);
    views_->Add(Panel::About, aboutView_);
    views_->Add(Panel::Progress, progress_);
    views_->Add(Panel::RestoreSummary, restoreSummaryView_);
}

void TMainForm::SetViewStatus(const QString& text) {
    statusBar_->SetViewText(text);
}

void TMainForm::OpenView(Panel panel, const QString& status) {
    SetViewStatus(status);
    views_->Open(panel);
}

void TMainForm::RefreshTray() {
    tray_->Refresh(TrayIconIndex(), TrayHint());
}

// Leaving Editing gives Idle again and re-enables the tray's backup item. The result is true only
// when the console ends up Idle, so while a task or rebuild runs, views that call this do nothing.
bool TMainForm::EnterView() {
    if (State() == Editing) {
        activity_->SetState(Idle);
        menus_->SetTrayBackupEnabled(true);
        return true;
    }
    return State() == Idle;
}

// The tray's backup item is disabled while a view is being edited.
void TMainForm::ClaimEditing() {
    activity_->SetState(Editing);
    menus_->SetTrayBackupEnabled(false);
}

bool TMainForm::EnterEditingView(bool showWindow) {
    if (!EnterView())
        return false;
    if (showWindow)
        show();
    ClaimEditing();
    return true;
}

// Assembled afresh on each call from the form's members.
TaskHost TMainForm::Host() {
    return {*progress_, prompts_, volumes_, placement_, seams_.pump, seams_.sleep};
}

bool TMainForm::TrayHostPresent() const {
    return seams_.trayAvailable();
}

// Without a tray host a hidden window could not be brought back, so it is minimised instead.
void TMainForm::HideWindow() {
    if (TrayHostPresent())
        hide();
    else
        showMinimized();
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only shows the program asks for, and none caused by placement changing window flags, reset
    // the console to the welcome view.
    if (!event->spontaneous() && !placement_->ChangingFlags())
        FormShow();
}

void TMainForm::FormShow() {
    views_->MoveBackgroundTo(Panel::Welcome);
    placement_->PlaceAndWatchForFrame();
    SetViewStatus(QStringLiteral("欢迎使用!"));
    EnterView();
    views_->BringToFront(Panel::Welcome);
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        unminimise_->StateChanged(*static_cast<QWindowStateChangeEvent*>(event));
}

// The first tick is a one-time setup: stay-on-top, hiding when isMin is set, then the switch to a
// 500 ms interval. After that the timer only animates the tray picture and stays off unless a task
// is running.
void TMainForm::MainTimerTimer() {
    if (!activity_->FirstTickDone()) {
        placement_->ApplyStayOnTop(Properties().isTop);
        mainTimer_->stop();
        if (Properties().isMin)
            HideWindow();
        // setInterval does not start the stopped timer; start() below or in StartTaskView does.
        mainTimer_->setInterval(500);
        activity_->SetFirstTickDone();
        tray_->ClearNotification();
        // A task that started before this tick keeps its tray animation.
        if (TaskRunning())
            mainTimer_->start();
        return;
    }
    activity_->AnimateTrayPicture();
    RefreshTray();
}

void TMainForm::CheckTimerTimer() {
    const QDateTime now = seams_.clock->Now();
    statusBar_->ShowTime(now);
    // The scheduler is told whether the console is busy; when it reports a backup as due,
    // ButtonBackupClick still refuses if busy.
    if (activity_->BackupScheduler().Tick(Properties().strategy, now, Busy()))
        ButtonBackupClick();
}
void TMainForm::TargetDiskArrived() {
    // A disk arrival starts a backup only with settings loaded, the option on, the console not
    // busy, and the strategy saying a backup is due now.
    if (!SettingsLoaded() || !Properties().backupOnDiskArrival || Busy() ||
        !BackupDueNow(Properties().strategy, seams_.clock->Now()))
        return;
    ButtonBackupClick();
    // The notification appears only when the click really entered BackingUp.
    if (State() == BackingUp)
        seams_.notifier->ShowNotification(QStringLiteral("提示:"), QString(),
                                          QStringLiteral("检测到备份磁盘，自动开始备份"));
}

void TMainForm::MMB_BackupClick() {
    if (!EnterView())
        return;
    // Only shows the task; the backup starts from the view's button.
    immediateBackupView_->ShowTask(Properties());
    OpenView(Panel::ImmediateBackup, QStringLiteral("对备份任务立即实施一次备份操作"));
}

// Shared start of a task: the progress view in front, the first tray picture, the new state, tray
// animation every 500 ms, and task menus disabled. The second menu flag is true only for
// BackingUp.
void TMainForm::StartTaskView(const QString& task, const QString& stopCaption, ConsoleState state) {
    progress_->Prepare(task, stopCaption);
    views_->BringToFront(Panel::Progress);
    activity_->SetTrayPicture(TrayPicture::TaskA);
    activity_->SetState(state);
    mainTimer_->start(500);
    menus_->SetTaskMenus(false, state == BackingUp);
    RefreshTray();
}

void TMainForm::ButtonBackupClick() {
    if (Busy())
        return;
    StartTaskView(QStringLiteral("系统正在备份数据！"), QStringLiteral("中止备份(&S)"), BackingUp);
    // Cleared before Start, so a stop left over from an earlier task cannot end this one.
    BackupStop = false;
    progress_->SetStopEnabled(true);
    const QDateTime start = seams_.clock->Now();
    // Lets the progress view paint before the task begins; the start time is read before this
    // pause.
    QCoreApplication::processEvents();
    tasks_->Start(&BackupStop, start);
}

// The read check of the backup disk alone, as a task the stop button ends.
void TMainForm::MMB_DiskCheckClick() {
    if (Busy())
        return;
    StartTaskView(QStringLiteral("正在检查备份磁盘"), QStringLiteral("中止检查(&S)"), BackingUp);
    BackupStop = false;
    progress_->SetStopEnabled(true);
    // Read and cleared by the task callback passed to BackupTaskController in the constructor.
    diskCheckOnly_ = true;
    QCoreApplication::processEvents();
    tasks_->Start(&BackupStop, seams_.clock->Now());
}

// Empty on success, otherwise the reason the backup was refused or did not start.
QString TMainForm::StartRequestedBackup() {
    const QString refusal = activity_->RefusalOfRequestedBackup();
    if (!refusal.isEmpty())
        return refusal;
    ButtonBackupClick();
    return State() == BackingUp ? QString() : QStringLiteral("Quorvel文件快备没能开始备份任务");
}

void TMainForm::StopRequestedBackup() {
    if (State() == BackingUp)
        ButtonStopClick();
}

void TMainForm::EnterRestoring() {
    StartTaskView(QStringLiteral("系统正在恢复数据！"), QStringLiteral("中止恢复(&S)"), Restoring);
    RestoreStop = false;
    progress_->SetStopEnabled(true);
}

// The restore runs inside this call, so the scope guard brings the console back to Idle as soon as
// Run returns or throws.
void TMainForm::ButtonRevertClick() {
    if (!EnterView())
        return;
    EnterRestoring();
    // Idle again however the run ends, a failure it raises included.
    const auto idleAgain = qScopeGuard([this] { LeaveRestoring(); });
    restoreRun_->Run(Host(), this);
}

void TMainForm::LeaveRestoring() {
    TaskDone();
}

// The tray's backup item toggles: it stops a running backup, otherwise it starts one.
void TMainForm::PM_BackupClick() {
    if (State() == BackingUp)
        progress_->ClickStop();
    else
        ButtonBackupClick();
}

void TMainForm::ButtonStopClick() {
    // Both flags are set, so the same button ends either kind of task.
    BackupStop = true;
    RestoreStop = true;
    progress_->SetStopEnabled(false);
}

void TMainForm::TaskDone() {
    menus_->SetTaskMenus(true, false);
    mainTimer_->stop();
    activity_->SetTrayPicture(TrayPicture::Idle);
    activity_->SetState(Idle);
    RefreshTray();
}

// TaskDone comes first, so listeners of backupEnded see the console Idle. The signal and the
// rebuild offer are guarded separately, so a failing listener still lets the offer appear.
void TMainForm::BackupFinished(const BackupOutcome& outcome) {
    TaskDone();
    RunHandler(prompts_, [&] { Q_EMIT backupEnded(outcome); });
    if (outcome.ending == TaskEnding::ForeignCopy && !outcome.foreignCopyFolder.isEmpty())
        RunHandler(prompts_, [&] { OfferRebuild(outcome.foreignCopyFolder); });
}

void TMainForm::MMF_ExitClick() {
    if (activity_->AskingToExit())
        return; // asked already, from the other menu
    // The timer is paused during the question and restarted only if it was running before.
    const bool wasEnabled = mainTimer_->isActive();
    mainTimer_->stop();
    // While the question is open the window counts as busy: a backup that
    // falls due waits for the answer instead of starting under it.
    activity_->SetAskingToExit(true);
    const auto answered = qScopeGuard([this] { activity_->SetAskingToExit(false); });
    if (ConfirmExit(prompts_))
        EndProgram();
    else if (wasEnabled)
        mainTimer_->start();
}

// A close without confirmation only leaves editing and hides the window. A confirmed one hides the
// catalogue file, shuts the tasks down and quits the application.
void TMainForm::closeEvent(QCloseEvent* event) {
    if (exitConfirmed_) {
        HideCatalogueFile();
        event->accept();
        tray_->ClearNotification();
        tasks_->Shutdown();
        tray_->Hide();
        QCoreApplication::quit();
        return;
    }
    event->ignore();
    EnterView();
    HideWindow();
}

void TMainForm::PM_ShowClick() {
    // Told before show() whether the window is minimised.
    unminimise_->AllowNext(isMinimized());
    show();
    EnterView();
    if (TaskRunning())
        views_->BringToFront(Panel::Progress);
    else
        OpenView(Panel::Welcome, QStringLiteral("欢迎使用!"));
    // show() alone leaves a minimised window minimised.
    if (isMinimized())
        showNormal();
    activateWindow();
    raise();
}

void TMainForm::MMH_AboutClick() {
    if (!EnterView())
        return;
    show();
    aboutView_->ShowNotice();
    OpenView(Panel::About, QStringLiteral("版权信息"));
}

void TMainForm::MMH_HelpClick() {
    // The window is hidden before the help opens.
    HideWindow();
    OpenHelp(prompts_, seams_.openUrl);
}

void TMainForm::MMF_RevertDBClick() {
    if (!EnterEditingView(false))
        return;
    // Rebuilding stays disabled until a folder is chosen by ButtonSelectDBPathClick or filled in
    // by OfferRebuild.
    rebuildView_->ButtonRevertDB()->setEnabled(false);
    OpenView(Panel::Rebuild, QStringLiteral("重建备份系统，恢复备份记录"));
}

void TMainForm::OfferRebuild(const QString& folder) {
    if (!prompts_.AskYesNo(QStringLiteral("备份目标上的备份记录副本不属于本机的备份记录，为了不覆盖"
                                          "它，本次备份没有进行。\n它可能是这个磁盘上的备份唯一的"
                                          "记录。\n是否用它重建备份系统？")))
        return;
    MMF_RevertDBClick();
    // Checks rebuildView_ before its edit and button are filled in.
    if (!rebuildView_)
        return;
    rebuildView_->EditRevertDBPath()->setText(folder);
    rebuildView_->ButtonRevertDB()->setEnabled(true);
}

void TMainForm::ButtonSelectDBPathClick() {
    QString path;
    if (!ChooseFolder(prompts_, *placement_, QStringLiteral("请选择最近备份的位置:"), path))
        return;
    rebuildView_->EditRevertDBPath()->setText(path);
    rebuildView_->ButtonRevertDB()->setEnabled(true);
}

void TMainForm::ButtonRevertDBClick() {
    if (!EnterView())
        return;
    activity_->SetState(Rebuilding);
    // Idle again however the rebuild ends, a failure it raises included.
    const auto idleAgain = qScopeGuard([this] { activity_->SetState(Idle); });
    // On failure the scope guard just returns to Idle. On success the settings are prepared
    // afresh, and the program ends if that fails.
    if (!RunCatalogueRebuild(prompts_, seams_.rebuildCatalogue,
                             rebuildView_->EditRevertDBPath()->text(), Properties()))
        return;
    if (!settings_->Prepare()) {
        EndProgram();
        return;
    }
    ShowWelcomeView();
    SetOptionMarks();
    // Before the first tick, stay-on-top is left to MainTimerTimer.
    if (activity_->FirstTickDone())
        placement_->ApplyStayOnTop(Properties().isTop);
}

void TMainForm::MMB_PropertiesClick() {
    if (!EnterEditingView(true))
        return;
    backupSetView_->LoadSettingsView();
    OpenView(Panel::BackupSet, QStringLiteral("设置备份源、备份目标、备份策略"));
}

void TMainForm::MMB_ModeClick() {
    if (!EnterEditingView(false))
        return;
    backupSetView_->LoadSettingsView();
    OpenView(Panel::BackupSet, QStringLiteral("设置备份源、备份目标、备份策略"));
    // The mode dialog opens over the settings view that was just loaded.
    backupSetView_->ButtonSetModeClick();
}

void TMainForm::MMR_RevertClick() {
    if (!EnterEditingView(true))
        return;
    restoreView_->Prepare();
    OpenView(Panel::Restore, QStringLiteral("选择恢复源，恢复目的地，恢复数据"));
}

void TMainForm::MMF_HistoryClick() {
    BackupHistoryView* history = BackupHistoryView::Read(this);
    // open() shows the history without blocking; the dialog deletes itself when closed.
    history->setAttribute(Qt::WA_DeleteOnClose);
    history->open();
}

void TMainForm::MMM_MarkClick() {
    if (!EnterEditingView(true))
        return;
    diskLabelView_->FillDiskList();
    OpenView(Panel::DiskLabels, TDiskLabelView::StatusText());
}

void TMainForm::MMF_AutoRunClick() {
    const bool wanted = menus_->OptionChecked(MenuCommand::AutoRun);
    const Result<void> changed = ChangeAutostart(wanted, ExecutablePath());
    // The mark shows what is really there.
    autoRun_ = AutostartEnabled();
    menus_->SetOptionChecked(MenuCommand::AutoRun, autoRun_);
    if (!changed)
        TellAutostartFailed(prompts_, wanted, changed.error());
}

void TMainForm::TakeOption(MenuCommand command, bool BackupProperties::*option) {
    const bool checked = menus_->OptionChecked(command);
    // Stored only when the menu mark differs from the setting, e.g. unchecking RunMin while isMin
    // is already false writes nothing.
    if (checked != Properties().*option) {
        settings_->Record().*option = checked;
        StoreSettings();
    }
}

void TMainForm::MMF_RunMinClick() {
    TakeOption(MenuCommand::RunMin, &BackupProperties::isMin);
}

void TMainForm::MMF_RunTopClick() {
    TakeOption(MenuCommand::RunTop, &BackupProperties::isTop);
    // Stay-on-top takes effect at once, not on the next start.
    placement_->ApplyStayOnTop(Properties().isTop);
    RefreshTray();
}

void TMainForm::TrayIconClick() {
    activateWindow();
    menus_->TrayMenu()->popup(QCursor::pos());
}

bool TMainForm::event(QEvent* event) {
    switch (int(event->type())) {
    case MSG_FILE_PROGRESS:
        // The percentage travels in the event's lParam.
        progress_->ShowFilePercent(int(static_cast<WindowMessage*>(event)->lParam()));
        return true;
    case MSG_TASK_DONE:
        // Pending progress is flushed before the controller learns the task ended.
        progress_->Flush();
        tasks_->TaskEnded();
        return true;
    case MSG_SHOW_CONSOLE:
        RunHandler(prompts_, [this] { PM_ShowClick(); });
        return true;
    default:
        return QMainWindow::event(event);
    }
}

} // namespace quorvel
