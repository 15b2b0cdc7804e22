#include "gui/MainForm.h"

#include "gui/Dpi.h"

#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueStore.h"
#include "config/SettingsStore.h"
#include "config/SourceList.h"
#include "engine/Prompts.h"
#include "engine/TaskThread.h"
#include "engine/TextForms.h"
#include "engine/WindowMessages.h"
#include "gui/BackupSetView.h"
#include "gui/ModeSetDlg.h"
#include "gui/Resources.h"
#include "platform/Autostart.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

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

} // namespace

TMainForm::TMainForm(Prompts& prompts, const VolumeTable& volumes, QWidget* parent)
    : QMainWindow(parent), prompts_(prompts),
      volumes_(volumes), environment_{properties,   *this, popups_, prompts, volumes,
                                      systemClock_, this,  {},      {},      {}} {
    environment_.saveSettings = [this] { SaveSettings(properties); };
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
            BackupEnvironment environment{properties,
                                          *this,
                                          *notifier_,
                                          prompts_,
                                          volumes_,
                                          *clock_,
                                          this,
                                          environment_.pump,
                                          environment_.sleep,
                                          environment_.saveSettings};
            RunBackupTask(environment, control, start);
        },
        this);
    taskThread_->start(QThread::NormalPriority);

    mainTimer_ = new QTimer(this);
    mainTimer_->setInterval(1300);
    connect(mainTimer_, &QTimer::timeout, this, &TMainForm::MainTimerTimer);
    checkTimer_ = new QTimer(this);
    checkTimer_->setInterval(1000);
    connect(checkTimer_, &QTimer::timeout, this, &TMainForm::CheckTimerTimer);
    checkTimer_->start();

    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    properties = DefaultBackupProperties();
    strategyDialog_ = new TModeSetDlg(this);
    BuildMenus();
    BuildViews();
    BuildStatusBar();
}

TMainForm::~TMainForm() {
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

    trayIcon_ = new QSystemTrayIcon(this);
    trayIcon_->setContextMenu(trayMenu_);
    connect(trayIcon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    TrayIconClick();
                else if (reason == QSystemTrayIcon::DoubleClick)
                    PM_ShowClick();
            });
    RefreshTray();
    trayIcon_->show();
    trayIcon_->showMessage(QStringLiteral("提示"), QStringLiteral("欢迎使用") + kTitle,
                           QSystemTrayIcon::Information);

    bool prepared = false;
    for (int attempt = 0; attempt < 2 && !prepared; ++attempt) {
        try {
            RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
            PrepareCatalogue();
            prepared = true;
        } catch (const std::exception&) {
            // tried once more from the beginning, then the program ends
        }
    }
    if (!prepared) {
        exitConfirmed = true;
        close();
        return false;
    }
    HideCatalogueFile();

    try {
        // Nothing stored yet (a first start) or something unreadable: store
        // the record as it stands, with a new catalogue key.
        if (!LoadSettings(properties))
            SaveSettings(properties);
    } catch (const CatalogueError& error) {
        prompts_.ShowMessage({kTitle, error.message(), PromptIcon::Error, Ok, Ok, true});
    }

    const QSize size = WindowSizeFor(PixelsPerInch());
    setFixedSize(size);
    setWindowTitle(kTitle);

    layout()->activate(); // give the views their real size before placing the label
    CentreWelcomeLabel();

    MoveBackgroundTo(PanelWidget(Panel::Welcome));
    SetViewStatus(QStringLiteral("欢迎使用!"));
    EnterView();
    BringToFront(Panel::Welcome);

    autoRunAction_->setChecked(autoRun);
    runMinAction_->setChecked(properties.isMin);
    runTopAction_->setChecked(properties.isTop);

    mainTimer_->start();
    return true;
}

void TMainForm::BuildMenus() {
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("文件(&F)"));
    file->addAction(QStringLiteral("恢复备份系统(&R)"))->setEnabled(false);
    file->addSeparator();
    autoRunAction_ = file->addAction(QStringLiteral("软件自启动(&A)"));
    runMinAction_ = file->addAction(QStringLiteral("启动后最小化(&M)"));
    runTopAction_ = file->addAction(QStringLiteral("总在最前(&T)"));
    for (QAction* option : {autoRunAction_, runMinAction_, runTopAction_})
        option->setCheckable(true);
    connect(autoRunAction_, &QAction::triggered, this, &TMainForm::MMF_AutoRunClick);
    connect(runMinAction_, &QAction::triggered, this, &TMainForm::MMF_RunMinClick);
    connect(runTopAction_, &QAction::triggered, this, &TMainForm::MMF_RunTopClick);
    file->addSeparator();
    QAction* exitAction = file->addAction(QStringLiteral("退出系统(&x)"));
    connect(exitAction, &QAction::triggered, this, &TMainForm::MMF_ExitClick);

    QMenu* backup = bar->addMenu(QStringLiteral("备份(&B)"));
    connect(backup->addAction(QStringLiteral("立即备份(&I)")), &QAction::triggered, this,
            &TMainForm::MMB_BackupClick);
    backup->addSeparator();
    connect(backup->addAction(QStringLiteral("备份设置(&P)")), &QAction::triggered, this,
            &TMainForm::MMB_PropertiesClick);
    connect(backup->addAction(QStringLiteral("备份策略(&S)")), &QAction::triggered, this,
            &TMainForm::MMB_ModeClick);

    QMenu* restore = bar->addMenu(QStringLiteral("恢复(&R)"));
    restore->addAction(QStringLiteral("数据恢复(&R)"))->setEnabled(false);

    QMenu* mark = bar->addMenu(QStringLiteral("标签(&M)"));
    mark->addAction(QStringLiteral("磁盘标签(&L)"))->setEnabled(false);

    QMenu* help = bar->addMenu(QStringLiteral("帮助(&H)"));
    help->addAction(QStringLiteral("帮助(&H)"))->setEnabled(false);
    help->addSeparator();
    connect(help->addAction(QStringLiteral("关于(&A)")), &QAction::triggered, this,
            &TMainForm::MMH_AboutClick);
    mainMenus_ = {file, backup, restore, mark, help};

    trayMenu_ = new QMenu(this);
    connect(trayMenu_->addAction(QStringLiteral("显示控制台(&S)")), &QAction::triggered, this,
            &TMainForm::PM_ShowClick);
    trayMenu_->addSeparator();
    trayMenu_->addAction(QStringLiteral("磁盘标签(&L)"))->setEnabled(false);
    trayMenu_->addSeparator();
    trayMenu_->addAction(QStringLiteral("数据恢复(&R)"))->setEnabled(false);
    trayMenu_->addSeparator();
    QAction* trayProperties = trayMenu_->addAction(QStringLiteral("备份设置(&P)"));
    connect(trayProperties, &QAction::triggered, this, &TMainForm::MMB_PropertiesClick);
    trayBackup_ = trayMenu_->addAction(QStringLiteral("立即备份(&I)"));
    connect(trayBackup_, &QAction::triggered, this, &TMainForm::PM_BackupClick);
    trayMenu_->addSeparator();
    trayMenu_->addAction(QStringLiteral("帮助(&H)"))->setEnabled(false);
    QAction* trayAbout = trayMenu_->addAction(QStringLiteral("关于(&A)"));
    connect(trayAbout, &QAction::triggered, this, &TMainForm::MMH_AboutClick);
    trayMenu_->addSeparator();
    QAction* trayExit = trayMenu_->addAction(QStringLiteral("退出系统(&x)"));
    connect(trayExit, &QAction::triggered, this, &TMainForm::MMF_ExitClick);
    // The tray items that a running task disables (those not built yet stay off).
    trayTaskItems_ = {trayProperties, trayAbout, trayExit};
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

QWidget* TMainForm::BuildProgressView() {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    labelTaskName_ = MaroonLabel(QString(), panel);
    labelTaskName_->setObjectName(QStringLiteral("LabelTaskName"));
    layout->addWidget(labelTaskName_);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("单个进度："), panel));
    labelFileName_ = new QLabel(panel);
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
    memoShowFile_ = new QPlainTextEdit(panel);
    memoShowFile_->setObjectName(QStringLiteral("MemoShowFile"));
    memoShowFile_->setReadOnly(true);
    memoShowFile_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoShowFile_->setContextMenuPolicy(Qt::PreventContextMenu);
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
    memoBackupSource_ = new QPlainTextEdit(panel);
    memoBackupSource_->setObjectName(QStringLiteral("MemoBackupSource"));
    layout->addWidget(memoBackupSource_, 1);
    layout->addWidget(new QLabel(QStringLiteral("备份目标："), panel));
    editBackupPath_ = new QLineEdit(panel);
    editBackupPath_->setObjectName(QStringLiteral("EditBackupPath"));
    layout->addWidget(editBackupPath_);
    layout->addWidget(new QLabel(QStringLiteral("备份策略："), panel));
    memoBackupMode_ = new QPlainTextEdit(panel);
    memoBackupMode_->setObjectName(QStringLiteral("MemoBackupMode"));
    memoBackupMode_->setMaximumHeight(48);
    layout->addWidget(memoBackupMode_);
    for (QWidget* field :
         std::initializer_list<QWidget*>{memoBackupSource_, editBackupPath_, memoBackupMode_}) {
        QPalette palette = field->palette();
        palette.setColor(QPalette::Text, kMaroon);
        field->setPalette(palette);
    }
    memoBackupSource_->setReadOnly(true);
    editBackupPath_->setReadOnly(true);
    memoBackupMode_->setReadOnly(true);
    auto* button = new QPushButton(QStringLiteral("立即备份"), panel);
    button->setObjectName(QStringLiteral("ButtonBackup"));
    connect(button, &QPushButton::clicked, this, &TMainForm::ButtonBackupClick);
    layout->addWidget(button, 0, Qt::AlignRight);
    return panel;
}

QWidget* TMainForm::BuildBackupSetView() {
    backupSetView_ = new TBackupSetView(properties, prompts_, *this, *strategyDialog_, volumes_);
    backupSetView_->saveSettings = [this] { SaveSettings(properties); };
    return backupSetView_;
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
        case Panel::ImmediateBackup:
            widget = BuildImmediateBackupView();
            break;
        case Panel::BackupSet:
            widget = BuildBackupSetView();
            break;
        case Panel::About:
            widget = BuildAboutView();
            break;
        case Panel::Progress:
            widget = BuildProgressView();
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
    statusView_ = new QLabel(this);
    statusView_->setFixedWidth(Scaled(280));
    statusClock_ = new QLabel(this);
    statusClock_->setMinimumWidth(Scaled(50));
    statusClock_->setAlignment(Qt::AlignCenter);
    statusBar()->addWidget(statusView_);
    statusBar()->addWidget(statusClock_, 1);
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

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous() && !changingFlags_)
        FormShow();
}

void TMainForm::FormShow() {
    MoveBackgroundTo(PanelWidget(Panel::Welcome));
    const QScreen* display = screen() ? screen() : QGuiApplication::primaryScreen();
    if (display) {
        const QRect area = display->geometry();
        const QSize frame = frameGeometry().size();
        move(area.x() + area.width() - frame.width() - 40,
             area.y() + area.height() - frame.height() - 60);
    }
    SetViewStatus(QStringLiteral("欢迎使用!"));
    EnterView();
    BringToFront(Panel::Welcome);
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

void TMainForm::MainTimerTimer() {
    if (!firstTickDone_) {
        ApplyStayOnTop(properties.isTop);
        mainTimer_->stop();
        if (properties.isMin)
            hide();
        mainTimer_->setInterval(500);
        firstTickDone_ = true;
        // A task that started before this tick keeps its tray animation.
        if (consoleState == BackingUp || consoleState == Restoring)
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

void TMainForm::ButtonBackupClick() {
    if (Busy())
        return;
    labelTaskName_->setText(QStringLiteral("系统正在备份数据！"));
    buttonStop_->setText(QStringLiteral("中止备份(&S)"));
    progressFile_->setValue(0);
    progressAll_->setValue(0);
    progressLines_.clear();
    memoShowFile_->clear();
    labelFileName_->clear();
    BringToFront(Panel::Progress);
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
    buttonStop_->setEnabled(enabled);
}

void TMainForm::MMF_ExitClick() {
    const bool wasEnabled = mainTimer_->isActive();
    mainTimer_->stop();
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
        if (taskThread_) {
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
    // Without a tray host a hidden window could not be reached again.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    else
        showMinimized();
}

void TMainForm::PM_ShowClick() {
    show();
    EnterView();
    if (consoleState == BackingUp || consoleState == Restoring) {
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

void TMainForm::MMF_AutoRunClick() {
    autoRun = SetAutostart(autoRunAction_->isChecked(), ExecutablePath());
    autoRunAction_->setChecked(autoRun);
}

void TMainForm::MMF_RunMinClick() {
    const bool checked = runMinAction_->isChecked();
    if (checked != properties.isMin) {
        properties.isMin = checked;
        SaveSettings(properties);
    }
}

void TMainForm::MMF_RunTopClick() {
    const bool checked = runTopAction_->isChecked();
    if (checked != properties.isTop) {
        properties.isTop = checked;
        SaveSettings(properties);
    }
    ApplyStayOnTop(properties.isTop);
    RefreshTray();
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
    labelTaskName_->setText(text);
    statusView_->setText(text);
}

void TMainForm::ResetOverallProgress() {
    progressAll_->setValue(0);
    labelProgress_->clear();
}

void TMainForm::SetOverallMaximum(int n) {
    progressAll_->setMaximum(qMax(n, 0));
    labelProgress_->clear();
}

void TMainForm::StepOverallProgress() {
    progressAll_->setValue(qMin(progressAll_->value() + 1, progressAll_->maximum()));
    labelProgress_->setText(
        QStringLiteral("%1 / %2").arg(progressAll_->value()).arg(progressAll_->maximum()));
}

void TMainForm::StepFileBar() {
    const int next = progressFile_->value() + 1;
    progressFile_->setValue(next >= progressFile_->maximum() ? 0 : next);
    QCoreApplication::processEvents();
}

void TMainForm::ResetFileBar() {
    progressFile_->setValue(0);
}

void TMainForm::ClearProgressLines() {
    labelFileName_->clear();
    labelProgress_->clear();
}

void TMainForm::ShowFileName(const QString& path) {
    labelFileName_->setText(ShortenPathForLabel(path));
}

void TMainForm::ShowProgressLine(const QString& text) {
    AppendProgressLine(progressLines_, text);
    memoShowFile_->setPlainText(progressLines_.join(QLatin1Char('\n')));
    memoShowFile_->moveCursor(QTextCursor::End);
}

bool TMainForm::event(QEvent* event) {
    switch (int(event->type())) {
    case MSG_FILE_PROGRESS:
        progressFile_->setValue(int(static_cast<WindowMessage*>(event)->lParam()));
        return true;
    case MSG_TASK_DONE:
        TaskDone();
        return true;
    case MSG_SHOW_CONSOLE:
        PM_ShowClick();
        return true;
    default:
        return QMainWindow::event(event);
    }
}

} // namespace quorvel
