#include "gui/MainForm.h"

#include "catalogue/CatalogueStore.h"
#include "config/CatalogueRebuild.h"
#include "config/ProgramStartup.h"
#include "config/SettingsStore.h"
#include "engine/FolderChoice.h"
#include "engine/Prompts.h"
#include "engine/TaskThread.h"
#include "engine/TextForms.h"
#include "engine/WindowMessages.h"
#include "gui/BackupSetView.h"
#include "gui/BackupTaskController.h"
#include "gui/ConsoleTray.h"
#include "gui/ConsoleViews.h"
#include "gui/DiskLabelView.h"
#include "gui/Dpi.h"
#include "gui/ElidedLabel.h"
#include "gui/ErrorBox.h"
#include "gui/GuiLook.h"
#include "gui/HelpFile.h"
#include "gui/ModeSetDlg.h"
#include "gui/ProgressPanel.h"
#include "gui/RebuildView.h"
#include "gui/Resources.h"
#include "gui/RestoreView.h"
#include "gui/TrayTip.h"
#include "gui/TreeSelectDlg.h"
#include "gui/WindowPlacement.h"
#include "platform/Autostart.h"
#include "platform/FolderAccess.h"
#include "platform/ProgramFolder.h"
#include "restore/RestoreRun.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QDesktopServices>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>

#include <utility>

namespace quorvel {

namespace {

const QString kTitle = QStringLiteral("Quorvel文件快备");

// The real program's choice for every seam left empty.
ConsoleSeams Filled(ConsoleSeams seams, const Clock& clock, Notifier& notifier) {
    if (!seams.clock)
        seams.clock = &clock;
    if (!seams.notifier)
        seams.notifier = &notifier;
    if (!seams.rebuildCatalogue)
        seams.rebuildCatalogue = RebuildCatalogue;
    if (!seams.loadSettings)
        seams.loadSettings = LoadSettings;
    if (!seams.openUrl)
        seams.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (!seams.trayAvailable)
        seams.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    return seams;
}

} // namespace

TMainForm::TMainForm(Prompts& prompts, const VolumeTable& volumes, ConsoleSeams seams,
                     QWidget* parent)
    : QMainWindow(parent), prompts_(prompts), volumes_(volumes),
      seams_(Filled(std::move(seams), systemClock_, popups_)) {
    InitResources();
    setObjectName(QStringLiteral("TMainForm"));
    autoRun = AutostartEnabled();
    tasks_ = new BackupTaskController(
        this, prompts_, [this](const CopyControl& control, const QDateTime& start) {
            BackupEnvironment environment{
                {*progress_, prompts_, volumes_, placement_, seams_.pump, seams_.sleep},
                properties,
                *seams_.notifier,
                *seams_.clock,
                [this] { StoreSettings(); }};
            return RunBackupTask(environment, control, start);
        });
    connect(tasks_, &BackupTaskController::finished, this, &TMainForm::BackupFinished);

    mainTimer_ = new QTimer(this);
    mainTimer_->setInterval(1300);
    connect(mainTimer_, &QTimer::timeout, this,
            [this] { RunHandler(prompts_, [this] { MainTimerTimer(); }); });
    checkTimer_ = new QTimer(this);
    checkTimer_->setInterval(1000);
    connect(checkTimer_, &QTimer::timeout, this,
            [this] { RunHandler(prompts_, [this] { CheckTimerTimer(); }); });
    checkTimer_->start();

    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    properties = DefaultBackupProperties();
    strategyDialog_ = new TModeSetDlg(this);
    treeSelectDlg_ = new TTreeSelectDlg(this);
    BuildMenus();
    tray_ = new ConsoleTray(trayMenu_, this);
    connect(tray_, &ConsoleTray::clicked, this,
            [this] { RunHandler(prompts_, [this] { TrayIconClick(); }); });
    connect(tray_, &ConsoleTray::activationRequested, this,
            [this] { RunHandler(prompts_, [this] { PM_ShowClick(); }); });
    placement_ = new WindowPlacement(
        this, [this] { return tray_->Screen(); }, [this] { return properties.isTop; });
    BuildViews();
    BuildStatusBar();
}

TMainForm::~TMainForm() {
    tray_->ClearNotification();
    tasks_->Shutdown();
}

bool TMainForm::FormCreate() {
    setWindowIcon(tray_->AppIcon());
    tray_->Show(trayIconIndex, TrayHint());
    tray_->showNotification(QStringLiteral("提示"), QStringLiteral("欢迎使用") + kTitle);

    if (!PrepareStartup()) {
        exitConfirmed = true;
        close();
        return false;
    }

    placement_->SizeWindow();
    setWindowTitle(kTitle);

    layout()->activate(); // give the views their real size before placing the label
    welcomeView_->CentreLabel();

    ShowWelcomeView();
    SetOptionMarks();

    mainTimer_->start();
    return true;
}

// The catalogue and the settings: the part of the creation sequence that a
// rebuild runs again.
bool TMainForm::PrepareStartup() {
    const StartupAnswer answer = PrepareProgramData();
    switch (answer.state) {
    case StartupState::Ready:
        break;
    case StartupState::FolderNotWritable:
        ShowErrorBox(prompts_,
                     QStringLiteral("程序文件夹不能写入：\n%1\n原因：%2。\n\n"
                                    "程序在这个文件夹中保存备份记录和日志。请检查它是否存在、"
                                    "是否可以写入，或用环境变量 QUORVEL_HOME "
                                    "指定一个可以写入的文件夹。")
                         .arg(answer.path, SystemErrorText(answer.error)));
        return false;
    case StartupState::CatalogueUnreadable:
        if (!SetUnreadableCatalogueAside(answer.path))
            return false;
        break;
    case StartupState::Failed:
        ShowErrorBox(prompts_, QStringLiteral("备份记录数据库无法准备好，程序将退出。\n%1\n%2")
                                   .arg(CatalogueFilePath(), answer.message));
        return false;
    }
    LoadStartupSettings();
    return true;
}

bool TMainForm::SetUnreadableCatalogueAside(const QString& path) {
    const PromptButton answer = prompts_.ShowMessage(
        {QStringLiteral("提示"),
         QStringLiteral("无法打开备份记录数据库：\n%1\n\n"
                        "可能的原因：文件已损坏或不完整，不是本程序的数据库，"
                        "或者数据库密码已被更改。\n\n"
                        "是否将这个文件改名为 qvdb_other.mdb（如已存在则加上编号）保留下来，"
                        "不删除它，并用一个新的数据库启动？启动后可以用“文件”菜单中的"
                        "“恢复备份系统”从备份磁盘找回备份记录。\n"
                        "选择“否”将退出程序。")
             .arg(path),
         PromptIcon::Question, Yes | No, No, true});
    if (answer != Yes)
        return false;
    const StartupAnswer started = StartNewCatalogue();
    if (started.state == StartupState::Ready)
        return true;
    ShowErrorBox(
        prompts_,
        QStringLiteral("无法建立新的备份记录数据库，程序将退出。\n%1").arg(started.message));
    return false;
}

void TMainForm::LoadStartupSettings() {
    settingsLoaded_ = false;
    // Nothing stored yet (a first start) or a key unreadable: the record is
    // stored as it stands, with a new catalogue key.
    const SettingsAnswer answer =
        LoadProgramSettings(properties, seams_.loadSettings, [this] { SaveSettingsNow(); });
    if (!answer.loaded) {
        ShowErrorBox(prompts_, QStringLiteral("读取备份设置失败：%1\n\n"
                                              "为了不覆盖数据库中保存的设置，这次运行中"
                                              "对设置的修改都不会保存。")
                                   .arg(answer.message));
        return;
    }
    settingsLoaded_ = true;
}

bool TMainForm::StoreSettings() {
    if (!settingsLoaded_) {
        ShowErrorBox(prompts_, QStringLiteral("启动时未能读出备份设置，为了不覆盖数据库中"
                                              "保存的设置，这次修改没有保存。\n"
                                              "请重新启动程序后再修改设置。"));
        return false;
    }
    return SaveSettingsNow();
}

bool TMainForm::SaveSettingsNow() {
    return RunHandler(prompts_, [this] { SaveSettings(properties); });
}

void TMainForm::ShowWelcomeView() {
    OpenView(Panel::Welcome, QStringLiteral("欢迎使用!"));
}

void TMainForm::SetOptionMarks() {
    autoRunAction_->setChecked(autoRun);
    runMinAction_->setChecked(properties.isMin);
    runTopAction_->setChecked(properties.isTop);
}
void TMainForm::BuildMenus() {
    // Every handler runs guarded: nothing it raises reaches the event loop.
    const auto bind = [this](QAction* action, void (TMainForm::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { RunHandler(prompts_, [this, handler] { (this->*handler)(); }); });
        return action;
    };
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("文件(&F)"));
    bind(file->addAction(QStringLiteral("恢复备份系统(&R)")), &TMainForm::MMF_RevertDBClick);
    file->addSeparator();
    autoRunAction_ =
        bind(file->addAction(QStringLiteral("软件自启动(&A)")), &TMainForm::MMF_AutoRunClick);
    runMinAction_ =
        bind(file->addAction(QStringLiteral("启动后最小化(&M)")), &TMainForm::MMF_RunMinClick);
    runTopAction_ =
        bind(file->addAction(QStringLiteral("总在最前(&T)")), &TMainForm::MMF_RunTopClick);
    for (QAction* option : {autoRunAction_, runMinAction_, runTopAction_})
        option->setCheckable(true);
    file->addSeparator();
    bind(file->addAction(QStringLiteral("退出系统(&x)")), &TMainForm::MMF_ExitClick);

    QMenu* backup = bar->addMenu(QStringLiteral("备份(&B)"));
    bind(backup->addAction(QStringLiteral("立即备份(&I)")), &TMainForm::MMB_BackupClick);
    backup->addSeparator();
    bind(backup->addAction(QStringLiteral("备份设置(&P)")), &TMainForm::MMB_PropertiesClick);
    bind(backup->addAction(QStringLiteral("备份策略(&S)")), &TMainForm::MMB_ModeClick);

    QMenu* restore = bar->addMenu(QStringLiteral("恢复(&R)"));
    bind(restore->addAction(QStringLiteral("数据恢复(&R)")), &TMainForm::MMR_RevertClick);

    QMenu* mark = bar->addMenu(QStringLiteral("标签(&M)"));
    bind(mark->addAction(QStringLiteral("磁盘标签(&L)")), &TMainForm::MMM_MarkClick);

    QMenu* help = bar->addMenu(QStringLiteral("帮助(&H)"));
    bind(help->addAction(QStringLiteral("帮助(&H)")), &TMainForm::MMH_HelpClick);
    help->addSeparator();
    bind(help->addAction(QStringLiteral("关于(&A)")), &TMainForm::MMH_AboutClick);
    mainMenus_ = {file, backup, restore, mark, help};

    trayMenu_ = new QMenu(this);
    bind(trayMenu_->addAction(QStringLiteral("显示控制台(&S)")), &TMainForm::PM_ShowClick);
    trayMenu_->addSeparator();
    QAction* trayMark =
        bind(trayMenu_->addAction(QStringLiteral("磁盘标签(&L)")), &TMainForm::MMM_MarkClick);
    trayMenu_->addSeparator();
    QAction* trayRevert =
        bind(trayMenu_->addAction(QStringLiteral("数据恢复(&R)")), &TMainForm::MMR_RevertClick);
    trayMenu_->addSeparator();
    QAction* trayProperties =
        bind(trayMenu_->addAction(QStringLiteral("备份设置(&P)")), &TMainForm::MMB_PropertiesClick);
    trayBackup_ =
        bind(trayMenu_->addAction(QStringLiteral("立即备份(&I)")), &TMainForm::PM_BackupClick);
    trayMenu_->addSeparator();
    QAction* trayHelp =
        bind(trayMenu_->addAction(QStringLiteral("帮助(&H)")), &TMainForm::MMH_HelpClick);
    QAction* trayAbout =
        bind(trayMenu_->addAction(QStringLiteral("关于(&A)")), &TMainForm::MMH_AboutClick);
    trayMenu_->addSeparator();
    QAction* trayExit =
        bind(trayMenu_->addAction(QStringLiteral("退出系统(&x)")), &TMainForm::MMF_ExitClick);
    // The tray items a running task switches off ("显示控制台" never is).
    trayTaskItems_ = {trayMark, trayRevert, trayProperties, trayHelp, trayAbout, trayExit};
}

void TMainForm::BuildViews() {
    views_ = new QStackedWidget(this);
    setCentralWidget(views_);
    welcomeView_ = new WelcomeView;
    rebuildView_ = new TRebuildView;
    connect(rebuildView_->ButtonSelectDBPath(), &QPushButton::clicked, this,
            [this] { RunHandler(prompts_, [this] { ButtonSelectDBPathClick(); }); });
    connect(rebuildView_->ButtonRevertDB(), &QPushButton::clicked, this,
            [this] { RunHandler(prompts_, [this] { ButtonRevertDBClick(); }); });
    immediateBackupView_ = new ImmediateBackupView;
    connect(immediateBackupView_, &ImmediateBackupView::backupClicked, this,
            [this] { RunHandler(prompts_, [this] { ButtonBackupClick(); }); });
    backupSetView_ =
        new TBackupSetView(properties, prompts_, *placement_, *strategyDialog_, volumes_);
    backupSetView_->saveSettings = [this] { return StoreSettings(); };
    restoreView_ =
        new TRestoreView(prompts_, *placement_, *treeSelectDlg_, volumes_, restoreQueue_);
    restoreView_->SetClock(seams_.clock);
    connect(restoreView_->ButtonRevert(), &QPushButton::clicked, this,
            [this] { RunHandler(prompts_, [this] { ButtonRevertClick(); }); });
    diskLabelView_ = new TDiskLabelView(volumes_);
    aboutView_ = new AboutView;
    progress_ = new ProgressPanel;
    connect(progress_, &ProgressPanel::stopClicked, this, &TMainForm::ButtonStopClick);
    connect(progress_, &ProgressPanel::statusTextChanged, this, &TMainForm::SetViewStatus);
    restoreSummaryView_ = new RestoreSummaryView;

    const std::pair<Panel, QWidget*> stack[] = {{Panel::Welcome, welcomeView_},
                                                {Panel::Rebuild, rebuildView_},
                                                {Panel::ImmediateBackup, immediateBackupView_},
                                                {Panel::BackupSet, backupSetView_},
                                                {Panel::Restore, restoreView_},
                                                {Panel::DiskLabels, diskLabelView_},
                                                {Panel::About, aboutView_},
                                                {Panel::Progress, progress_},
                                                {Panel::RestoreSummary, restoreSummaryView_}};
    for (const auto& [panel, widget] : stack) {
        widget->setObjectName(QStringLiteral("Panel%1").arg(int(panel)));
        FillCream(widget);
        panels_[std::size_t(panel)] = widget;
        views_->addWidget(widget);
    }
}

void TMainForm::BuildStatusBar() {
    // The view's line up to its designed width; the clock gets the room its
    // text really needs in the font in use, so neither is cut off.
    statusView_ = new QLabel(this);
    statusView_->setMaximumWidth(Scaled(280));
    statusView_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusClock_ = new QLabel(this);
    statusClock_->setAlignment(Qt::AlignCenter);
    statusClock_->setMinimumWidth(qMax(Scaled(50), statusClock_->fontMetrics().horizontalAdvance(
                                                       QStringLiteral("0000-00-00 00:00:00")) +
                                                       Scaled(8)));
    statusBar()->addWidget(statusView_, 1);
    statusBar()->addPermanentWidget(statusClock_);
    statusBar()->setSizeGripEnabled(false);
}

QWidget* TMainForm::View(Panel panel) const {
    return PanelWidget(panel);
}

QString TMainForm::StatusText() const {
    return statusView_->text();
}

void TMainForm::SetViewStatus(const QString& text) {
    statusView_->setText(text);
}

void TMainForm::BringToFront(Panel panel) {
    if (QWidget* widget = View(panel))
        views_->setCurrentWidget(widget);
}

void TMainForm::OpenView(Panel panel, const QString& status) {
    if (panel == Panel::Welcome || panel == Panel::About)
        welcomeView_->MoveBackgroundTo(PanelWidget(panel));
    SetViewStatus(status);
    BringToFront(panel);
}

QString TMainForm::TrayHint() const {
    switch (consoleState) {
    case BackingUp:
        return QStringLiteral("数据增量备份系统(正在备份)");
    case Restoring:
        return QStringLiteral("数据增量备份系统(正在恢复)");
    default:
        return QStringLiteral("数据增量备份系统(空闲)");
    }
}

void TMainForm::RefreshTray() {
    tray_->Refresh(trayIconIndex, TrayHint());
}

bool TMainForm::EnterView() {
    if (consoleState == Editing) {
        consoleState = Idle;
        trayBackup_->setEnabled(true);
        return true;
    }
    return consoleState == Idle;
}

void TMainForm::ClaimEditing() {
    consoleState = Editing;
    trayBackup_->setEnabled(false);
}

bool TMainForm::TrayHostPresent() const {
    return seams_.trayAvailable();
}

void TMainForm::HideWindow() {
    if (TrayHostPresent())
        hide();
    else
        showMinimized();
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous() && !placement_->ChangingFlags())
        FormShow();
}

void TMainForm::FormShow() {
    welcomeView_->MoveBackgroundTo(PanelWidget(Panel::Welcome));
    placement_->PlaceAndWatchForFrame();
    SetViewStatus(QStringLiteral("欢迎使用!"));
    EnterView();
    BringToFront(Panel::Welcome);
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (isMinimized()) {
        restoreAllowed_ = false;
        return;
    }
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if (!(change->oldState() & Qt::WindowMinimized))
        return;
    if (restoreAllowed_) {
        restoreAllowed_ = false;
        return;
    }
    // During a task only "显示控制台" brings the console back; a restore
    // from the taskbar or the window menu is undone. Without a tray host the
    // taskbar is the only way back, so it is left alone.
    if (TaskRunning() && TrayHostPresent())
        QTimer::singleShot(0, this, [this] {
            if (TaskRunning() && !restoreAllowed_ && isVisible() && !isMinimized())
                showMinimized();
        });
}

void TMainForm::MainTimerTimer() {
    if (!firstTickDone_) {
        placement_->ApplyStayOnTop(properties.isTop);
        mainTimer_->stop();
        if (properties.isMin)
            HideWindow();
        mainTimer_->setInterval(500);
        firstTickDone_ = true;
        tray_->ClearNotification();
        // A task that started before this tick keeps its tray animation.
        if (TaskRunning())
            mainTimer_->start();
        return;
    }
    if (trayIconIndex == 2)
        trayIconIndex = 3;
    else if (trayIconIndex == 3)
        trayIconIndex = 2;
    RefreshTray();
}

void TMainForm::CheckTimerTimer() {
    const QDateTime now = seams_.clock->Now();
    statusClock_->setText(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (scheduler_.Tick(properties.strategy, now, Busy()))
        ButtonBackupClick();
}
void TMainForm::MMB_BackupClick() {
    if (!EnterView())
        return;
    immediateBackupView_->ShowTask(properties);
    OpenView(Panel::ImmediateBackup, QStringLiteral("对备份任务立即实施一次备份操作"));
}

void TMainForm::StartTaskView(const QString& task, const QString& stopCaption, ConsoleState state) {
    progress_->Prepare(task, stopCaption);
    BringToFront(Panel::Progress);
    trayIconIndex = 2;
    consoleState = state;
    mainTimer_->start(500);
    SetMenusEnabled(false);
    RefreshTray();
}

void TMainForm::ButtonBackupClick() {
    if (Busy())
        return;
    StartTaskView(QStringLiteral("系统正在备份数据！"), QStringLiteral("中止备份(&S)"), BackingUp);
    BackupStop = false;
    progress_->SetStopEnabled(true);
    const QDateTime start = seams_.clock->Now();
    QCoreApplication::processEvents();
    tasks_->Start(&BackupStop, start);
}

QString TMainForm::StartRequestedBackup() {
    switch (consoleState) {
    case BackingUp:
        return QStringLiteral("Quorvel文件快备正在执行备份任务");
    case Restoring:
        return QStringLiteral("Quorvel文件快备正在恢复数据");
    case Rebuilding:
        return QStringLiteral("Quorvel文件快备正在重建备份系统");
    case Editing:
        return QStringLiteral("Quorvel文件快备的窗口打开着设置、恢复或磁盘标签视图，"
                              "请先离开这个视图");
    case Idle:
        break;
    }
    if (exitQuestionOpen_)
        return QStringLiteral("Quorvel文件快备正在询问是否退出");
    ButtonBackupClick();
    return consoleState == BackingUp ? QString()
                                     : QStringLiteral("Quorvel文件快备没能开始备份任务");
}

void TMainForm::StopRequestedBackup() {
    if (consoleState == BackingUp)
        ButtonStopClick();
}

void TMainForm::EnterRestoring() {
    StartTaskView(QStringLiteral("系统正在恢复数据！"), QStringLiteral("中止恢复(&S)"), Restoring);
    RestoreStop = false;
    progress_->SetStopEnabled(true);
}

void TMainForm::ButtonRevertClick() {
    if (!EnterView())
        return;
    EnterRestoring();
    // Idle again however the run ends, a failure it raises included.
    const auto idleAgain = qScopeGuard([this] { LeaveRestoring(); });
    RestoreEnvironment environment{
        {*progress_, prompts_, volumes_, placement_, seams_.pump, seams_.sleep},
        RestoreStop,
        this,
        [this] { BringToFront(Panel::RestoreSummary); }};
    const RestorePlace place = restoreView_->RadioButtonRevert1()->isChecked()
                                   ? RestorePlace::Original
                                   : RestorePlace::ChosenFolder;
    const RevertFileInfo info =
        RunRestore(environment, restoreQueue_, place, restoreView_->EditRevertPath()->text());
    restoreSummaryView_->ShowLines(RestoreSummaryLines(info));
}

void TMainForm::LeaveRestoring() {
    TaskDone();
}

void TMainForm::PM_BackupClick() {
    if (consoleState == BackingUp)
        StopButton()->click();
    else
        ButtonBackupClick();
}

void TMainForm::ButtonStopClick() {
    BackupStop = true;
    RestoreStop = true;
    progress_->SetStopEnabled(false);
}

void TMainForm::SetMenusEnabled(bool on) {
    for (QMenu* menu : mainMenus_)
        menu->menuAction()->setEnabled(on);
    for (QAction* item : trayTaskItems_)
        item->setEnabled(on);
    if (on) {
        trayBackup_->setEnabled(true);
        trayBackup_->setText(QStringLiteral("立即备份(&I)"));
    } else if (consoleState == BackingUp) {
        trayBackup_->setEnabled(true);
        trayBackup_->setText(QStringLiteral("中止备份(&S)"));
    } else {
        trayBackup_->setEnabled(false);
    }
}

void TMainForm::TaskDone() {
    SetMenusEnabled(true);
    mainTimer_->stop();
    trayIconIndex = 0;
    consoleState = Idle;
    RefreshTray();
}

void TMainForm::BackupFinished(const BackupOutcome& outcome) {
    TaskDone();
    RunHandler(prompts_, [&] { Q_EMIT backupEnded(outcome); });
}

void TMainForm::MMF_ExitClick() {
    if (exitQuestionOpen_)
        return; // asked already, from the other menu
    const bool wasEnabled = mainTimer_->isActive();
    mainTimer_->stop();
    // While the question is open the window counts as busy: a backup that
    // falls due waits for the answer instead of starting under it.
    exitQuestionOpen_ = true;
    const auto answered = qScopeGuard([this] { exitQuestionOpen_ = false; });
    const PromptButton answer = prompts_.ShowMessage(
        {QStringLiteral("退出系统"),
         QStringLiteral(
             "您确定要退出Quorvel文件快备吗？\n提示：退出备份系统后，将无法执行备份任务。"),
         PromptIcon::Question, Yes | No, No, true});
    if (answer == Yes) {
        exitConfirmed = true;
        close();
    } else if (wasEnabled) {
        mainTimer_->start();
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (exitConfirmed) {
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
    restoreAllowed_ = isMinimized();
    show();
    EnterView();
    if (TaskRunning())
        BringToFront(Panel::Progress);
    else
        OpenView(Panel::Welcome, QStringLiteral("欢迎使用!"));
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
    HideWindow();
    const QString path = HelpFilePath();
    if (path.isEmpty()) {
        ShowErrorBox(prompts_,
                     QStringLiteral("找不到帮助文件 %1。").arg(QLatin1StringView(kHelpFileName)));
        return;
    }
    if (!seams_.openUrl(QUrl::fromLocalFile(path)))
        ShowErrorBox(prompts_, QStringLiteral("无法打开帮助文件：\n%1").arg(path));
}

void TMainForm::MMF_RevertDBClick() {
    if (!EnterView())
        return;
    ClaimEditing();
    rebuildView_->ButtonRevertDB()->setEnabled(false);
    OpenView(Panel::Rebuild, QStringLiteral("重建备份系统，恢复备份记录"));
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
    consoleState = Rebuilding;
    // Idle again however the rebuild ends, a failure it raises included.
    const auto idleAgain = qScopeGuard([this] { consoleState = Idle; });
    const QString folder = rebuildView_->EditRevertDBPath()->text();
    if (folder.isEmpty()) {
        prompts_.Inform(QStringLiteral("请指定最近备份的位置"));
        return;
    }
    // The rebuild loads the copy's settings into a record of its own; the
    // creation sequence then loads them for the window.
    BackupProperties rebuilt = properties;
    bool done = false;
    if (!RunHandler(prompts_, [&] { done = seams_.rebuildCatalogue(folder, rebuilt); }))
        return;
    if (!done) {
        prompts_.Inform(QStringLiteral("恢复备份记录失败!"));
        return;
    }
    prompts_.Inform(QStringLiteral("成功恢复备份记录!"));
    if (!PrepareStartup()) {
        exitConfirmed = true;
        close();
        return;
    }
    ShowWelcomeView();
    SetOptionMarks();
    if (firstTickDone_)
        placement_->ApplyStayOnTop(properties.isTop);
}

void TMainForm::MMB_PropertiesClick() {
    if (!EnterView())
        return;
    show();
    ClaimEditing();
    backupSetView_->LoadSettingsView();
    OpenView(Panel::BackupSet, QStringLiteral("设置备份源、备份目标、备份策略"));
}

void TMainForm::MMB_ModeClick() {
    if (!EnterView())
        return;
    ClaimEditing();
    backupSetView_->LoadSettingsView();
    OpenView(Panel::BackupSet, QStringLiteral("设置备份源、备份目标、备份策略"));
    backupSetView_->ButtonSetModeClick();
}

void TMainForm::MMR_RevertClick() {
    if (!EnterView())
        return;
    show();
    ClaimEditing();
    restoreView_->Prepare();
    OpenView(Panel::Restore, QStringLiteral("选择恢复源，恢复目的地，恢复数据"));
}

void TMainForm::MMM_MarkClick() {
    if (!EnterView())
        return;
    show();
    ClaimEditing();
    diskLabelView_->FillDiskList();
    OpenView(Panel::DiskLabels, TDiskLabelView::StatusText());
}

void TMainForm::MMF_AutoRunClick() {
    const bool wanted = autoRunAction_->isChecked();
    const int error = SetAutostart(wanted, ExecutablePath());
    // The mark shows what is really there.
    autoRun = AutostartEnabled();
    autoRunAction_->setChecked(autoRun);
    if (error != 0)
        ShowErrorBox(
            prompts_,
            (wanted ? QStringLiteral("无法设置软件自启动，自启动项不能写入：\n%1\n原因：%2。")
                    : QStringLiteral("无法取消软件自启动，自启动项不能删除：\n%1\n原因：%2。"))
                .arg(AutostartEntryPath(), SystemErrorText(error)));
}

void TMainForm::MMF_RunMinClick() {
    const bool checked = runMinAction_->isChecked();
    if (checked != properties.isMin) {
        properties.isMin = checked;
        StoreSettings();
    }
}

void TMainForm::MMF_RunTopClick() {
    const bool checked = runTopAction_->isChecked();
    if (checked != properties.isTop) {
        properties.isTop = checked;
        StoreSettings();
    }
    placement_->ApplyStayOnTop(properties.isTop);
    RefreshTray();
}

void TMainForm::RestoreStayOnTop() {
    placement_->RestoreStayOnTop();
}

void TMainForm::TrayIconClick() {
    activateWindow();
    trayMenu_->popup(QCursor::pos());
}

// For tests: the widgets by their names.
QPushButton* TMainForm::StopButton() const {
    return progress_->findChild<QPushButton*>(QStringLiteral("ButtonStop"));
}
QPlainTextEdit* TMainForm::MemoCollect() const {
    return restoreSummaryView_->findChild<QPlainTextEdit*>(QStringLiteral("MemoCollect"));
}
QStringList TMainForm::ProgressListLines() const {
    return progress_->Lines();
}
QProgressBar* TMainForm::ProgressFile() const {
    return progress_->findChild<QProgressBar*>(QStringLiteral("ProgressFile"));
}
QProgressBar* TMainForm::ProgressAll() const {
    return progress_->findChild<QProgressBar*>(QStringLiteral("ProgressAll"));
}
QLabel* TMainForm::LabelTaskName() const {
    return progress_->findChild<QLabel*>(QStringLiteral("LabelTaskName"));
}
ElidedLabel* TMainForm::LabelFileName() const {
    return progress_->findChild<ElidedLabel*>(QStringLiteral("LabelFileName"));
}
QLabel* TMainForm::LabelProgress() const {
    return progress_->findChild<QLabel*>(QStringLiteral("LabelProgress"));
}
QSystemTrayIcon* TMainForm::TrayIcon() const {
    return tray_->Icon();
}
TTrayTip* TMainForm::WelcomeTip() const {
    return tray_->WelcomeTip();
}
CTaskThread* TMainForm::TaskThread() const {
    return tasks_->Thread();
}

bool TMainForm::event(QEvent* event) {
    switch (int(event->type())) {
    case MSG_FILE_PROGRESS:
        progress_->ShowFilePercent(int(static_cast<WindowMessage*>(event)->lParam()));
        return true;
    case MSG_TASK_DONE:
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
