#include "gui/MainForm.h"

#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueStore.h"
#include "config/CatalogueRebuild.h"
#include "config/SettingsStore.h"
#include "config/SourceList.h"
#include "engine/FolderChoice.h"
#include "engine/Prompts.h"
#include "engine/TaskThread.h"
#include "engine/TextForms.h"
#include "engine/WindowMessages.h"
#include "gui/BackupSetView.h"
#include "gui/DiskLabelView.h"
#include "gui/Dpi.h"
#include "gui/ElidedLabel.h"
#include "gui/ErrorBox.h"
#include "gui/HelpFile.h"
#include "gui/ModeSetDlg.h"
#include "gui/ProgressThrottle.h"
#include "gui/ReadOnlyMemo.h"
#include "gui/RebuildView.h"
#include "gui/Resources.h"
#include "gui/RestoreView.h"
#include "gui/TrayTip.h"
#include "gui/TreeSelectDlg.h"
#include "platform/Autostart.h"
#include "platform/FolderAccess.h"
#include "platform/LogFiles.h"
#include "platform/ProgramFolder.h"
#include "restore/RestoreRun.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace quorvel {

namespace {

const QColor kCream(255, 251, 240);
const QColor kMaroon(128, 0, 0);
const QString kTitle = QStringLiteral("Quorvel文件快备");

QLabel* MaroonLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kMaroon);
    label->setPalette(palette);
    return label;
}

QString ExceptionText(const std::exception& error) {
    if (const auto* catalogue = dynamic_cast<const CatalogueError*>(&error))
        return catalogue->message();
    return QString::fromLocal8Bit(error.what());
}

} // namespace

TMainForm::TMainForm(Prompts& prompts, const VolumeTable& volumes, QWidget* parent)
    : QMainWindow(parent), prompts_(prompts), volumes_(volumes),
      environment_{{*this, prompts, volumes, this, {}, {}}, properties, popups_, systemClock_, {}} {
    environment_.saveSettings = [this] { StoreSettings(); };
    rebuildCatalogue = RebuildCatalogue;
    loadSettings = LoadSettings;
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    InitResources();
    setObjectName(QStringLiteral("TMainForm"));
    trayIconIndex = 0;
    exitConfirmed = false;
    consoleState = Idle;
    autoRun = AutostartEnabled();
    taskThread_ = new CTaskThread(
        this,
        [this](const CopyControl& control, const QDateTime& start) {
            // Popups go where the window says at the moment the task runs.
            BackupEnvironment environment{
                {*this, prompts_, volumes_, this, environment_.pump, environment_.sleep},
                properties,
                *notifier_,
                *clock_,
                environment_.saveSettings};
            // A failure that escapes the run still returns the window to idle.
            lastOutcome_ = BackupOutcome{};
            if (!RunHandler(prompts_,
                            [&] { lastOutcome_ = RunBackupTask(environment, control, start); })) {
                lastOutcome_.ending = TaskEnding::Failed;
                QCoreApplication::postEvent(this, new WindowMessage(MSG_TASK_DONE));
            }
        },
        this);
    taskThread_->start(QThread::NormalPriority);

    mainTimer_ = new QTimer(this);
    mainTimer_->setInterval(1300);
    connect(mainTimer_, &QTimer::timeout, this,
            [this] { RunHandler(prompts_, [this] { MainTimerTimer(); }); });
    checkTimer_ = new QTimer(this);
    checkTimer_->setInterval(1000);
    connect(checkTimer_, &QTimer::timeout, this,
            [this] { RunHandler(prompts_, [this] { CheckTimerTimer(); }); });
    checkTimer_->start();
    frameTimer_ = new QTimer(this);
    frameTimer_->setInterval(50);
    connect(frameTimer_, &QTimer::timeout, this, &TMainForm::WatchForFrame);
    tipTimer_ = new QTimer(this);
    tipTimer_->setInterval(100);
    connect(tipTimer_, &QTimer::timeout, this, &TMainForm::PlaceWelcomeTip);

    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    properties = DefaultBackupProperties();
    strategyDialog_ = new TModeSetDlg(this);
    treeSelectDlg_ = new TTreeSelectDlg(this);
    BuildMenus();
    BuildViews();
    BuildStatusBar();
}

TMainForm::~TMainForm() {
    delete welcomeTip_;
    if (taskThread_ && taskThread_->isRunning()) {
        taskThread_->RequestExit();
        taskThread_->requestInterruption();
        taskThread_->wait();
    }
}

QSize TMainForm::WindowSizeFor(int ppi) {
    if (ppi == 96)
        return {420, 370};
    return {ppi * 420 / 96, ppi * 370 / 96};
}

void TMainForm::LoadIcons() {
    const char* files[] = {":/icons/app.png", ":/icons/information.png", ":/icons/state1.png",
                           ":/icons/state2.png"};
    for (std::size_t i = 0; i < icons_.size(); ++i)
        icons_[i] = QIcon(QString::fromLatin1(files[i])); // a missing one stays empty
}

bool TMainForm::FormCreate() {
    LoadIcons();
    setWindowIcon(icons_[0]);
    BuildTrayIcon();
    ShowWelcomeTip();

    if (!PrepareStartup()) {
        exitConfirmed = true;
        close();
        return false;
    }

    SizeWindow();
    setWindowTitle(kTitle);

    layout()->activate(); // give the views their real size before placing the label
    CentreWelcomeLabel();

    ShowWelcomeView();
    SetOptionMarks();

    mainTimer_->start();
    return true;
}

void TMainForm::BuildTrayIcon() {
    if (trayIcon_)
        return;
    trayIcon_ = new QSystemTrayIcon(this);
    trayIcon_->setContextMenu(trayMenu_);
    connect(trayIcon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                RunHandler(prompts_, [this, reason] {
                    if (reason == QSystemTrayIcon::Trigger)
                        TrayIconClick();
                    else if (reason == QSystemTrayIcon::DoubleClick)
                        PM_ShowClick();
                });
            });
    RefreshTray();
    trayIcon_->show();
}

// The catalogue and the settings: the part of the creation sequence that a
// rebuild runs again.
bool TMainForm::PrepareStartup() {
    const QString folder = ProgramFolder();
    if (const int error = FolderWriteError(folder); error != 0) {
        ShowErrorBox(prompts_,
                     QStringLiteral("程序文件夹不能写入：\n%1\n原因：%2。\n\n"
                                    "程序在这个文件夹中保存备份记录和日志。请检查它是否存在、"
                                    "是否可以写入，或用环境变量 QUORVEL_HOME "
                                    "指定一个可以写入的文件夹。")
                         .arg(folder, SystemErrorText(error)));
        return false;
    }
    if (!OpenCatalogue())
        return false;
    HideCatalogueFile();
    LoadStartupSettings();
    return true;
}

bool TMainForm::OpenCatalogue() {
    QString unreadable;
    QString message;
    // Tried once more from the beginning before giving up.
    for (int attempt = 0; attempt < 2; ++attempt) {
        unreadable.clear();
        try {
            RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
            PrepareCatalogue();
            return true;
        } catch (const CatalogueUnreadable& error) {
            unreadable = error.path();
            message = error.message();
        } catch (const std::exception& error) {
            message = ExceptionText(error);
        }
    }
    if (!unreadable.isEmpty())
        return SetUnreadableCatalogueAside(unreadable);
    ShowErrorBox(prompts_, QStringLiteral("备份记录数据库无法准备好，程序将退出。\n%1\n%2")
                               .arg(CatalogueFilePath(), message));
    return false;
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
    try {
        const QString aside = SetCatalogueAside();
        WriteDebugLog(QStringLiteral("无法打开的数据库已改名为：") + aside);
        RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
        PrepareCatalogue();
        return true;
    } catch (const std::exception& error) {
        ShowErrorBox(prompts_, QStringLiteral("无法建立新的备份记录数据库，程序将退出。\n%1")
                                   .arg(ExceptionText(error)));
        return false;
    }
}

void TMainForm::LoadStartupSettings() {
    settingsLoaded_ = false;
    bool complete = false;
    try {
        complete = loadSettings(properties);
    } catch (const std::exception& error) {
        WriteDebugLog(ExceptionText(error));
        ShowErrorBox(prompts_, QStringLiteral("读取备份设置失败：%1\n\n"
                                              "为了不覆盖数据库中保存的设置，这次运行中"
                                              "对设置的修改都不会保存。")
                                   .arg(ExceptionText(error)));
        return;
    }
    settingsLoaded_ = true;
    // Nothing stored yet (a first start) or a key unreadable: store the record
    // as it stands, with a new catalogue key.
    if (!complete)
        StoreSettings();
}

bool TMainForm::StoreSettings() {
    if (!settingsLoaded_) {
        ShowErrorBox(prompts_, QStringLiteral("启动时未能读出备份设置，为了不覆盖数据库中"
                                              "保存的设置，这次修改没有保存。\n"
                                              "请重新启动程序后再修改设置。"));
        return false;
    }
    return RunHandler(prompts_, [this] { SaveSettings(properties); });
}

void TMainForm::ShowWelcomeView() {
    MoveBackgroundTo(PanelWidget(Panel::Welcome));
    SetViewStatus(QStringLiteral("欢迎使用!"));
    EnterView();
    BringToFront(Panel::Welcome);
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

QWidget* TMainForm::BuildWelcomeView() {
    auto* panel = new QWidget;
    background_ = new QLabel(panel);
    background_->setScaledContents(true);
    background_->setPixmap(QPixmap(QStringLiteral(":/images/background.png")));
    welcomeLabel_ = MaroonLabel(QStringLiteral("欢迎使用Quorvel文件快备!"), panel);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(14);
    welcomeLabel_->setFont(font);
    welcomeLabel_->move(0, Scaled(40));
    return panel;
}

QWidget* TMainForm::BuildRebuildView() {
    rebuildView_ = new TRebuildView;
    connect(rebuildView_->ButtonSelectDBPath(), &QPushButton::clicked, this,
            [this] { RunHandler(prompts_, [this] { ButtonSelectDBPathClick(); }); });
    connect(rebuildView_->ButtonRevertDB(), &QPushButton::clicked, this,
            [this] { RunHandler(prompts_, [this] { ButtonRevertDBClick(); }); });
    return rebuildView_;
}

QWidget* TMainForm::BuildProgressView() {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    labelTaskName_ = MaroonLabel(QString(), panel);
    labelTaskName_->setObjectName(QStringLiteral("LabelTaskName"));
    layout->addWidget(labelTaskName_);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("单个进度："), panel));
    labelFileName_ = new ElidedLabel(panel);
    labelFileName_->setObjectName(QStringLiteral("LabelFileName"));
    fileRow->addWidget(labelFileName_, 1);
    layout->addLayout(fileRow);
    progressFile_ = new QProgressBar(panel);
    progressFile_->setObjectName(QStringLiteral("ProgressFile"));
    progressFile_->setRange(0, 100);
    progressFile_->setValue(0);
    layout->addWidget(progressFile_);
    auto* allRow = new QHBoxLayout;
    allRow->addWidget(new QLabel(QStringLiteral("总体进度："), panel));
    labelProgress_ = new QLabel(panel);
    labelProgress_->setObjectName(QStringLiteral("LabelProgress"));
    allRow->addWidget(labelProgress_, 1);
    layout->addLayout(allRow);
    progressAll_ = new QProgressBar(panel);
    progressAll_->setObjectName(QStringLiteral("ProgressAll"));
    progressAll_->setRange(0, 100);
    progressAll_->setValue(0);
    layout->addWidget(progressAll_);
    progressThrottle_ =
        new ProgressThrottle([this] { ApplyProgress(); }, kProgressDrawMilliseconds, this);
    memoShowFile_ = new ReadOnlyMemo(panel);
    memoShowFile_->setObjectName(QStringLiteral("MemoShowFile"));
    memoShowFile_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoShowFile_->setContextMenuPolicy(Qt::PreventContextMenu);
    memoShowFile_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoShowFile_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(memoShowFile_, 1);
    buttonStop_ = new QPushButton(QStringLiteral("中止备份(&S)"), panel);
    buttonStop_->setObjectName(QStringLiteral("ButtonStop"));
    connect(buttonStop_, &QPushButton::clicked, this, &TMainForm::ButtonStopClick);
    layout->addWidget(buttonStop_, 0, Qt::AlignRight);
    return panel;
}

QWidget* TMainForm::BuildImmediateBackupView() {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(
        new QLabel(QStringLiteral("您可以要求已设置的备份任务立即实施一次备份操作："), panel));
    layout->addWidget(new QLabel(QStringLiteral("备份源："), panel));
    memoBackupSource_ = new ReadOnlyMemo(panel);
    memoBackupSource_->setObjectName(QStringLiteral("MemoBackupSource"));
    layout->addWidget(memoBackupSource_, 1);
    layout->addWidget(new QLabel(QStringLiteral("备份目标："), panel));
    editBackupPath_ = new QLineEdit(panel);
    editBackupPath_->setObjectName(QStringLiteral("EditBackupPath"));
    editBackupPath_->setReadOnly(true);
    layout->addWidget(editBackupPath_);
    layout->addWidget(new QLabel(QStringLiteral("备份策略："), panel));
    memoBackupMode_ = new ReadOnlyMemo(panel);
    memoBackupMode_->setObjectName(QStringLiteral("MemoBackupMode"));
    // Room for the two lines of a strategy description in the font in use.
    memoBackupMode_->setFixedHeight(memoBackupMode_->fontMetrics().lineSpacing() * 2 + Scaled(16));
    layout->addWidget(memoBackupMode_);
    for (QWidget* field :
         std::initializer_list<QWidget*>{memoBackupSource_, editBackupPath_, memoBackupMode_}) {
        QPalette palette = field->palette();
        palette.setColor(QPalette::Text, kMaroon);
        field->setPalette(palette);
    }
    auto* button = new QPushButton(QStringLiteral("立即备份"), panel);
    button->setObjectName(QStringLiteral("ButtonBackup"));
    connect(button, &QPushButton::clicked, this,
            [this] { RunHandler(prompts_, [this] { ButtonBackupClick(); }); });
    layout->addWidget(button, 0, Qt::AlignRight);
    return panel;
}

QWidget* TMainForm::BuildBackupSetView() {
    backupSetView_ = new TBackupSetView(properties, prompts_, *this, *strategyDialog_, volumes_);
    backupSetView_->saveSettings = [this] { return StoreSettings(); };
    return backupSetView_;
}

QWidget* TMainForm::BuildRestoreView() {
    restoreView_ = new TRestoreView(prompts_, *this, *treeSelectDlg_, volumes_, restoreQueue_);
    restoreView_->SetClock(clock_);
    connect(restoreView_->ButtonRevert(), &QPushButton::clicked, this,
            [this] { RunHandler(prompts_, [this] { ButtonRevertClick(); }); });
    return restoreView_;
}

QWidget* TMainForm::BuildRestoreSummaryView() {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(new QLabel(QStringLiteral("恢复情况汇总"), panel));
    memoCollect_ = new ReadOnlyMemo(panel);
    memoCollect_->setObjectName(QStringLiteral("MemoCollect"));
    layout->addWidget(memoCollect_, 1);
    return panel;
}

QPlainTextEdit* TMainForm::MemoCollect() const {
    return memoCollect_;
}

QWidget* TMainForm::BuildAboutView() {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(new QLabel(QStringLiteral("关于："), panel));
    auto* about = new QLabel(QStringLiteral("\nQuorvel文件快备系统\n\n版本：V3.0.001"), panel);
    about->setAlignment(Qt::AlignCenter);
    layout->addWidget(about);
    layout->addWidget(new QLabel(QStringLiteral("版权声明："), panel));
    auto* notice = new QTextEdit(panel);
    notice->setReadOnly(true);
    notice->setFrameShape(QFrame::NoFrame);
    notice->setObjectName(QStringLiteral("RichEditNotice"));
    layout->addWidget(notice, 1);
    return panel;
}

void TMainForm::BuildViews() {
    views_ = new QStackedWidget(this);
    setCentralWidget(views_);
    for (const Panel panel :
         {Panel::Welcome, Panel::Rebuild, Panel::ImmediateBackup, Panel::BackupSet, Panel::Restore,
          Panel::DiskLabels, Panel::About, Panel::Progress, Panel::RestoreSummary}) {
        QWidget* widget;
        switch (panel) {
        case Panel::Welcome:
            widget = BuildWelcomeView();
            break;
        case Panel::Rebuild:
            widget = BuildRebuildView();
            break;
        case Panel::ImmediateBackup:
            widget = BuildImmediateBackupView();
            break;
        case Panel::BackupSet:
            widget = BuildBackupSetView();
            break;
        case Panel::Restore:
            widget = BuildRestoreView();
            break;
        case Panel::DiskLabels:
            widget = diskLabelView_ = new TDiskLabelView(volumes_);
            break;
        case Panel::About:
            widget = BuildAboutView();
            break;
        case Panel::Progress:
            widget = BuildProgressView();
            break;
        case Panel::RestoreSummary:
            widget = BuildRestoreSummaryView();
            break;
        default:
            widget = new QWidget;
            break;
        }
        widget->setObjectName(QStringLiteral("Panel%1").arg(int(panel)));
        widget->setAutoFillBackground(true);
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, kCream);
        widget->setPalette(palette);
        panels_[std::size_t(panel)] = widget;
        widget->installEventFilter(this);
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

void TMainForm::CentreWelcomeLabel() {
    welcomeLabel_->adjustSize();
    welcomeLabel_->move((PanelWidget(Panel::Welcome)->width() - welcomeLabel_->width()) / 2,
                        welcomeLabel_->y());
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == background_->parent())
            background_->setGeometry(static_cast<QWidget*>(watched)->rect());
        if (watched == PanelWidget(Panel::Welcome))
            CentreWelcomeLabel();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::BringToFront(Panel panel) {
    if (QWidget* widget = View(panel))
        views_->setCurrentWidget(widget);
}

void TMainForm::MoveBackgroundTo(QWidget* panel) {
    background_->setParent(panel);
    background_->setGeometry(panel->rect());
    background_->lower();
    background_->show();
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
    if (!trayIcon_)
        return;
    trayIcon_->setIcon(icons_[std::size_t(qBound(0, trayIconIndex, 3))]);
    trayIcon_->setToolTip(TrayHint());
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
    return trayAvailable && trayAvailable();
}

void TMainForm::HideWindow() {
    if (TrayHostPresent())
        hide();
    else
        showMinimized();
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous() && !changingFlags_)
        FormShow();
}

void TMainForm::FormShow() {
    MoveBackgroundTo(PanelWidget(Panel::Welcome));
    PlaceWindow();
    // Not framed yet: placed again once the window manager has framed it.
    frameChecks_ = 0;
    if (FrameMargins().isNull())
        frameTimer_->start();
    SetViewStatus(QStringLiteral("欢迎使用!"));
    EnterView();
    BringToFront(Panel::Welcome);
}

QScreen* TMainForm::TrayScreen() const {
    if (trayIcon_) {
        const QRect icon = trayIcon_->geometry();
        if (icon.isValid() && !icon.isEmpty())
            if (QScreen* screen = QGuiApplication::screenAt(icon.center()))
                return screen;
    }
    return QGuiApplication::primaryScreen();
}

QMargins TMainForm::FrameMargins() const {
    const QWindow* window = windowHandle();
    return window && isVisible() ? window->frameMargins() : QMargins();
}

void TMainForm::SizeWindow() {
    // The design's size is the outer frame's; the client area is what is
    // left inside the frame the window manager draws.
    const QSize outer = WindowSizeFor(PixelsPerInch());
    const QMargins frame = FrameMargins();
    setFixedSize(outer.width() - frame.left() - frame.right(),
                 outer.height() - frame.top() - frame.bottom());
}

void TMainForm::PlaceWindow() {
    SizeWindow();
    const QScreen* display = TrayScreen();
    if (!display)
        return;
    const QRect area = display->geometry();
    const QSize outer = WindowSizeFor(PixelsPerInch());
    move(area.x() + area.width() - outer.width() - 40,
         area.y() + area.height() - outer.height() - 60);
}

void TMainForm::WatchForFrame() {
    // Framed by the window manager after it was placed: size and place the
    // frame again, now that its width is known. No frame within two seconds:
    // there is no window manager that draws one.
    if (isVisible() && !FrameMargins().isNull()) {
        frameTimer_->stop();
        PlaceWindow();
    } else if (++frameChecks_ >= 40) {
        frameTimer_->stop();
    }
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

void TMainForm::ApplyStayOnTop(bool onTop) {
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == onTop)
        return;
    const bool visible = isVisible();
    const QPoint position = pos();
    changingFlags_ = true;
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible) {
        move(position);
        show();
    }
    changingFlags_ = false;
}

void TMainForm::ShowWelcomeTip() {
    if (!welcomeTip_)
        welcomeTip_ = new TTrayTip(QStringLiteral("提示"), QStringLiteral("欢迎使用") + kTitle);
    tipWaits_ = 0;
    PlaceWelcomeTip();
    // The icon is embedded in the tray a moment later: the tip follows it.
    tipTimer_->start();
}

void TMainForm::PlaceWelcomeTip() {
    if (!welcomeTip_) {
        tipTimer_->stop();
        return;
    }
    const QRect icon = trayIcon_ ? trayIcon_->geometry() : QRect();
    // Shown once the icon's place is known; at the corner where trays usually
    // are when the tray does not tell it within half a second.
    if (!TTrayTip::IsKnownPlace(icon) && ++tipWaits_ < 5 && !welcomeTip_->isVisible())
        return;
    const QScreen* display = TrayScreen();
    if (!display)
        return;
    welcomeTip_->PlaceAt(icon, display->geometry(), display->availableGeometry());
    welcomeTip_->show();
}

void TMainForm::ClearWelcomeTip() {
    tipTimer_->stop();
    delete welcomeTip_;
}

void TMainForm::MainTimerTimer() {
    if (!firstTickDone_) {
        ApplyStayOnTop(properties.isTop);
        mainTimer_->stop();
        if (properties.isMin)
            HideWindow();
        mainTimer_->setInterval(500);
        firstTickDone_ = true;
        ClearWelcomeTip();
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
    const QDateTime now = clock_->Now();
    statusClock_->setText(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (scheduler_.Tick(properties.strategy, now, Busy()))
        ButtonBackupClick();
}

void TMainForm::MMB_BackupClick() {
    if (!EnterView())
        return;
    QStringList sources;
    for (const SourceEntry& entry : ParseSourceList(properties.asSourceDirectory))
        if (entry.enabled)
            sources.append(entry.path);
    memoBackupSource_->setPlainText(sources.join(QLatin1Char('\n')));
    editBackupPath_->setText(properties.asDestinationDirectory);
    memoBackupMode_->setPlainText(DescribeStrategy(properties.strategy));
    BringToFront(Panel::ImmediateBackup);
    SetViewStatus(QStringLiteral("对备份任务立即实施一次备份操作"));
}

void TMainForm::PrepareProgressView(const QString& task, const QString& stopCaption) {
    labelTaskName_->setText(task);
    buttonStop_->setText(stopCaption);
    progressFile_->setValue(0);
    fileBarPending_ = false;
    progressAll_->setValue(0);
    overallPosition_ = 0;
    positionPending_ = false;
    fileNamePending_ = false;
    progressLines_.clear();
    linesPending_ = false;
    memoShowFile_->clear();
    labelFileName_->SetFullText(QString());
    BringToFront(Panel::Progress);
}

void TMainForm::ButtonBackupClick() {
    if (Busy())
        return;
    PrepareProgressView(QStringLiteral("系统正在备份数据！"), QStringLiteral("中止备份(&S)"));
    trayIconIndex = 2;
    consoleState = BackingUp;
    mainTimer_->start(500);
    SetMenusEnabled(false);
    RefreshTray();
    BackupStop = false;
    buttonStop_->setEnabled(true);
    const QDateTime start = clock_->Now();
    QCoreApplication::processEvents();
    taskThread_->RequestBackup(this, &BackupStop, start, QThread::NormalPriority);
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
    PrepareProgressView(QStringLiteral("系统正在恢复数据！"), QStringLiteral("中止恢复(&S)"));
    trayIconIndex = 2;
    consoleState = Restoring;
    mainTimer_->start(500);
    SetMenusEnabled(false);
    RefreshTray();
    RestoreStop = false;
    buttonStop_->setEnabled(true);
}

void TMainForm::ButtonRevertClick() {
    if (!EnterView())
        return;
    EnterRestoring();
    // Idle again however the run ends, a failure it raises included.
    const auto idleAgain = qScopeGuard([this] { LeaveRestoring(); });
    RestoreEnvironment environment{
        {*this, prompts_, volumes_, this, environment_.pump, environment_.sleep},
        RestoreStop,
        this,
        [this] { BringToFront(Panel::RestoreSummary); }};
    const RestorePlace place = restoreView_->RadioButtonRevert1()->isChecked()
                                   ? RestorePlace::Original
                                   : RestorePlace::ChosenFolder;
    const RevertFileInfo info =
        RunRestore(environment, restoreQueue_, place, restoreView_->EditRevertPath()->text());
    memoCollect_->setPlainText(RestoreSummaryLines(info).join(QLatin1Char('\n')));
}

void TMainForm::LeaveRestoring() {
    TaskDone();
}

void TMainForm::PM_BackupClick() {
    if (consoleState == BackingUp)
        buttonStop_->click();
    else
        ButtonBackupClick();
}

void TMainForm::ButtonStopClick() {
    BackupStop = true;
    RestoreStop = true;
    buttonStop_->setEnabled(false);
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

void TMainForm::EnableStopButton(bool enabled) {
    progressThrottle_->Flush();
    buttonStop_->setEnabled(enabled);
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
        ClearWelcomeTip();
        if (taskThread_) {
            // The task thread never waits on this window without also
            // watching for the exit, so this wait ends.
            taskThread_->RequestExit();
            taskThread_->requestInterruption();
            taskThread_->wait();
            delete taskThread_;
            taskThread_ = nullptr;
        }
        if (trayIcon_)
            trayIcon_->hide();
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
    if (TaskRunning()) {
        BringToFront(Panel::Progress);
    } else {
        MoveBackgroundTo(PanelWidget(Panel::Welcome));
        SetViewStatus(QStringLiteral("欢迎使用!"));
        BringToFront(Panel::Welcome);
    }
    if (isMinimized())
        showNormal();
    activateWindow();
    raise();
}

void TMainForm::MMH_AboutClick() {
    if (!EnterView())
        return;
    show();
    MoveBackgroundTo(PanelWidget(Panel::About));
    if (auto* notice =
            PanelWidget(Panel::About)->findChild<QTextEdit*>(QStringLiteral("RichEditNotice")))
        notice->setPlainText(QStringLiteral(
            "本软件受著作权法和国际条约保护。未经授权，任何单位和个人不得复制、修改、"
            "传播或销售本软件的全部或部分内容，违者将依法追究其法律责任。"));
    SetViewStatus(QStringLiteral("版权信息"));
    BringToFront(Panel::About);
}

void TMainForm::MMH_HelpClick() {
    HideWindow();
    const QString path = HelpFilePath();
    if (path.isEmpty()) {
        ShowErrorBox(prompts_,
                     QStringLiteral("找不到帮助文件 %1。").arg(QLatin1String(kHelpFileName)));
        return;
    }
    if (!openUrl || !openUrl(QUrl::fromLocalFile(path)))
        ShowErrorBox(prompts_, QStringLiteral("无法打开帮助文件：\n%1").arg(path));
}

void TMainForm::MMF_RevertDBClick() {
    if (!EnterView())
        return;
    ClaimEditing();
    rebuildView_->ButtonRevertDB()->setEnabled(false);
    BringToFront(Panel::Rebuild);
    SetViewStatus(QStringLiteral("重建备份系统，恢复备份记录"));
}

void TMainForm::OfferRebuild(const QString& folder) {
    if (!prompts_.AskYesNo(QStringLiteral("备份目标上的备份记录副本不属于本机的备份记录，为了不覆盖"
                                          "它，本次备份没有进行。\n它可能是这个磁盘上的备份唯一的"
                                          "记录。\n是否用它重建备份系统？")))
        return;
    MMF_RevertDBClick();
    if (!rebuildView_)
        return;
    rebuildView_->EditRevertDBPath()->setText(folder);
    rebuildView_->ButtonRevertDB()->setEnabled(true);
}

void TMainForm::ButtonSelectDBPathClick() {
    QString path;
    if (!ChooseFolder(prompts_, *this, QStringLiteral("请选择最近备份的位置:"), path))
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
    if (!RunHandler(prompts_, [&] { done = rebuildCatalogue(folder, rebuilt); }))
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
        ApplyStayOnTop(properties.isTop);
}

void TMainForm::MMB_PropertiesClick() {
    if (!EnterView())
        return;
    show();
    ClaimEditing();
    backupSetView_->LoadSettingsView();
    BringToFront(Panel::BackupSet);
    SetViewStatus(QStringLiteral("设置备份源、备份目标、备份策略"));
}

void TMainForm::MMB_ModeClick() {
    if (!EnterView())
        return;
    ClaimEditing();
    backupSetView_->LoadSettingsView();
    BringToFront(Panel::BackupSet);
    SetViewStatus(QStringLiteral("设置备份源、备份目标、备份策略"));
    backupSetView_->ButtonSetModeClick();
}

void TMainForm::MMR_RevertClick() {
    if (!EnterView())
        return;
    show();
    ClaimEditing();
    restoreView_->Prepare();
    SetViewStatus(QStringLiteral("选择恢复源，恢复目的地，恢复数据"));
    BringToFront(Panel::Restore);
}

void TMainForm::MMM_MarkClick() {
    if (!EnterView())
        return;
    show();
    ClaimEditing();
    diskLabelView_->FillDiskList();
    SetViewStatus(TDiskLabelView::StatusText());
    BringToFront(Panel::DiskLabels);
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
    ApplyStayOnTop(properties.isTop);
    RefreshTray();
}

void TMainForm::SetClock(const Clock* clock) {
    clock_ = clock ? clock : &systemClock_;
    if (restoreView_)
        restoreView_->SetClock(clock_);
}

void TMainForm::MakeNormalWindow() {
    ApplyStayOnTop(false);
}

void TMainForm::RestoreStayOnTop() {
    ApplyStayOnTop(properties.isTop);
}

void TMainForm::TrayIconClick() {
    activateWindow();
    trayMenu_->popup(QCursor::pos());
}

void TMainForm::SetStatusText(const QString& text) {
    progressThrottle_->Flush();
    labelTaskName_->setText(text);
    statusView_->setText(text);
}

void TMainForm::ApplyProgress() {
    if (linesPending_) {
        memoShowFile_->setPlainText(progressLines_.join(QLatin1Char('\n')));
        memoShowFile_->moveCursor(QTextCursor::End);
        linesPending_ = false;
    }
    if (fileNamePending_) {
        // Cut to the width the font really draws, in the middle, so the start
        // of the path and the file name both stay in view.
        labelFileName_->SetFullText(pendingFileName_);
        fileNamePending_ = false;
    }
    if (fileBarPending_) {
        progressFile_->setValue(fileBarPosition_);
        fileBarPending_ = false;
    }
    if (positionPending_) {
        progressAll_->setValue(overallPosition_);
        labelProgress_->setText(
            QStringLiteral("%1 / %2").arg(progressAll_->value()).arg(progressAll_->maximum()));
        positionPending_ = false;
    }
}

void TMainForm::ResetOverallProgress() {
    positionPending_ = false;
    overallPosition_ = 0;
    progressAll_->setValue(0);
    labelProgress_->clear();
}

void TMainForm::SetOverallMaximum(int n) {
    progressThrottle_->Flush();
    progressAll_->setMaximum(qMax(n, 0));
    overallPosition_ = progressAll_->value();
    labelProgress_->clear();
}

void TMainForm::StepOverallProgress() {
    overallPosition_ = qMin(overallPosition_ + 1, progressAll_->maximum());
    positionPending_ = true;
    progressThrottle_->Changed();
}

void TMainForm::StepFileBar() {
    if (!fileBarPending_)
        fileBarPosition_ = progressFile_->value();
    ++fileBarPosition_;
    if (fileBarPosition_ >= progressFile_->maximum())
        fileBarPosition_ = 0;
    fileBarPending_ = true;
    progressThrottle_->Changed();
    // Called every few dozen rows or files: the window's turn comes every
    // few dozen milliseconds.
    if (!sinceFileBarEvents_.isValid() || sinceFileBarEvents_.elapsed() >= kEventsMilliseconds) {
        QCoreApplication::processEvents();
        sinceFileBarEvents_.start();
    }
}

void TMainForm::ResetFileBar() {
    fileBarPending_ = false;
    progressFile_->setValue(0);
}

void TMainForm::ClearProgressLines() {
    progressThrottle_->Flush();
    labelFileName_->SetFullText(QString());
    labelProgress_->clear();
}

void TMainForm::ShowCopyProgress(qint64 done, qint64 size) {
    // A copy that takes a while shows its file's name before its progress.
    if (done == 0 && size >= kNamedCopyBytes)
        progressThrottle_->Flush();
}

void TMainForm::ShowFileName(const QString& path) {
    pendingFileName_ = path;
    fileNamePending_ = true;
    progressThrottle_->Changed();
}

void TMainForm::ShowProgressLine(const QString& text) {
    AppendProgressLine(progressLines_, text);
    linesPending_ = true;
    progressThrottle_->Changed();
}

bool TMainForm::event(QEvent* event) {
    switch (int(event->type())) {
    case MSG_FILE_PROGRESS:
        fileBarPending_ = false;
        progressFile_->setValue(int(static_cast<WindowMessage*>(event)->lParam()));
        return true;
    case MSG_TASK_DONE: {
        progressThrottle_->Flush();
        TaskDone();
        const QString foreignCopy = lastOutcome_.ending == TaskEnding::ForeignCopy
                                        ? lastOutcome_.foreignCopyFolder
                                        : QString();
        if (backupEnded) {
            const BackupOutcome outcome = std::exchange(lastOutcome_, BackupOutcome{});
            RunHandler(prompts_, [&] { backupEnded(outcome); });
        }
        if (!foreignCopy.isEmpty())
            RunHandler(prompts_, [&] { OfferRebuild(foreignCopy); });
        return true;
    }
    case MSG_SHOW_CONSOLE:
        RunHandler(prompts_, [this] { PM_ShowClick(); });
        return true;
    default:
        return QMainWindow::event(event);
    }
}

} // namespace quorvel
