/*
 * Builds the console's small views: the welcome page with its stretched background picture and
 * centred greeting, the immediate-backup page that shows a task's enabled sources, target and
 * strategy read-only, the about page, and the restore summary. WelcomeView's background label can
 * be moved under another panel; the view then filters that panel's resize events so the picture
 * keeps filling it. The Show methods fill widgets built in the constructors, and each call
 * replaces the text set before.
 */
#include "gui/ConsoleViews.h"

#include "config/BackupProperties.h"
#include "config/BackupStrategy.h"
#include "config/SourceList.h"
#include "gui/Dpi.h"
#include "gui/GuiLook.h"
#include "gui/ReadOnlyMemo.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <initializer_list>

namespace quorvel {

WelcomeView::WelcomeView(QWidget* parent)
    : QWidget(parent), background_(new QLabel(this)),
      welcomeLabel_(MaroonLabel(QStringLiteral("欢迎使用Quorvel文件快备!"), this)) {
    welcomeLabel_->setObjectName(QStringLiteral("LabelWelcome"));
    background_->setScaledContents(true);
    background_->setPixmap(QPixmap(QStringLiteral(":/images/background.png")));
    QFont font = SongFont();
    font.setPixelSize(14);
    welcomeLabel_->setFont(font);
    // Only the height is fixed here; the horizontal place comes from CentreLabel on every resize.
    welcomeLabel_->move(0, Scaled(40));
    // Watching its own events lets the view resize the picture while it holds it itself.
    installEventFilter(this);
}

void WelcomeView::MoveBackgroundTo(QWidget* panel) {
    // Stops watching the previous holder so that only the current one is watched; the view keeps
    // its own filter from the constructor.
    if (QObject* holder = background_->parent(); holder && holder != this)
        holder->removeEventFilter(this);
    background_->setParent(panel);
    // The view already filters its own events, so it is not installed a second time for itself.
    if (panel != this)
        panel->installEventFilter(this);
    // The picture fills its new holder at once and is lowered beneath the panel's other children.
    background_->setGeometry(panel->rect());
    background_->lower();
    background_->show();
}

void WelcomeView::CentreLabel() {
    welcomeLabel_->adjustSize();
    // Example: a view 400 wide and a label 180 wide put it at x 110, with its y unchanged.
    welcomeLabel_->move((width() - welcomeLabel_->width()) / 2, welcomeLabel_->y());
}

bool WelcomeView::eventFilter(QObject* watched, QEvent* event) {
    // Only resizes of the widget now holding the picture count; the event is passed on in every
    // case.
    if (event->type() == QEvent::Resize && watched == background_->parent())
        background_->setGeometry(static_cast<QWidget*>(watched)->rect());
    return QWidget::eventFilter(watched, event);
}

void WelcomeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    CentreLabel();
}

ImmediateBackupView::ImmediateBackupView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("您可以要求已设置的备份任务立即实施一次备份操作："), this));
    layout->addWidget(new QLabel(QStringLiteral("备份源："), this));
    memoBackupSource_ = new ReadOnlyMemo(this);
    memoBackupSource_->setObjectName(QStringLiteral("MemoBackupSource"));
    layout->addWidget(memoBackupSource_, 1);
    layout->addWidget(new QLabel(QStringLiteral("备份目标："), this));
    editBackupPath_ = new QLineEdit(this);
    editBackupPath_->setObjectName(QStringLiteral("EditBackupPath"));
    editBackupPath_->setReadOnly(true);
    layout->addWidget(editBackupPath_);
    layout->addWidget(new QLabel(QStringLiteral("备份策略："), this));
    memoBackupMode_ = new ReadOnlyMemo(this);
    memoBackupMode_->setObjectName(QStringLiteral("MemoBackupMode"));
    // Room for the two lines of a strategy description in the font in use.
    memoBackupMode_->setFixedHeight(memoBackupMode_->fontMetrics().lineSpacing() * 2 + Scaled(16));
    layout->addWidget(memoBackupMode_);
    for (QWidget* field :
         std::initializer_list<QWidget*>{memoBackupSource_, editBackupPath_, memoBackupMode_})
        SetColour(field, QPalette::Text, kMaroon);
    auto* button = new QPushButton(QStringLiteral("立即备份"), this);
    button->setObjectName(QStringLiteral("ButtonBackup"));
    connect(button, &QPushButton::clicked, this, &ImmediateBackupView::backupClicked);
    layout->addWidget(button, 0, Qt::AlignRight);
}

void ImmediateBackupView::ShowTask(const BackupProperties& properties) {
    QStringList sources;
    // Entries marked as not enabled are left out; the rest go one path per line.
    for (const SourceEntry& entry : ParseSourceList(properties.asSourceDirectory))
        if (entry.enabled)
            sources.append(entry.path);
    memoBackupSource_->setPlainText(sources.join(QLatin1Char('\n')));
    editBackupPath_->setText(properties.asDestinationDirectory);
    memoBackupMode_->setPlainText(DescribeStrategy(properties.strategy));
}

AboutView::AboutView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("关于："), this));
    auto* about = new QLabel(QStringLiteral("\nQuorvel文件快备系统\n\n版本：V3.0.001"), this);
    about->setAlignment(Qt::AlignCenter);
    layout->addWidget(about);
    layout->addWidget(new QLabel(QStringLiteral("版权声明："), this));
    notice_ = new QTextEdit(this);
    notice_->setReadOnly(true);
    notice_->setFrameShape(QFrame::NoFrame);
    notice_->setObjectName(QStringLiteral("RichEditNotice"));
    // The notice takes the spare height and stays empty until ShowNotice fills it.
    layout->addWidget(notice_, 1);
}

void AboutView::ShowNotice() {
    notice_->setPlainText(
        QStringLiteral("本软件受著作权法和国际条约保护。未经授权，任何单位和个人不得复制、修改、"
                       "传播或销售本软件的全部或部分内容，违者将依法追究其法律责任。"));
}

RestoreSummaryView::RestoreSummaryView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    // One memo below a caption; ShowLines joins the lines with newlines.
    layout->addWidget(new QLabel(QStringLiteral("恢复情况汇总"), this));
    memoCollect_ = new ReadOnlyMemo(this);
    memoCollect_->setObjectName(QStringLiteral("MemoCollect"));
    layout->addWidget(memoCollect_, 1);
}

void RestoreSummaryView::ShowLines(const QStringList& lines) {
    memoCollect_->setPlainText(lines.join(QLatin1Char('\n')));
}

} // namespace quorvel
