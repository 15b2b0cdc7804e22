/*
 * A stay-on-top dialog that asks, when the backup disk is full or unavailable, for a new target or
 * a stop. SetFull sets the heading, the path field starts at the current target and can be changed
 * through the folder picker, and Folder reads it back once the dialog ends. Continue accepts only
 * with a non-empty path; Stop rejects only after a confirming yes, and plain Escape is swallowed.
 */
#include "gui/ChangeDiskDlg.h"

#include "gui/Dpi.h"

#include "engine/FolderChoice.h"
#include "engine/Prompts.h"
#include "gui/GuiLook.h"
#include "gui/PathField.h"
#include "gui/Resources.h"

#include <QApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace quorvel {

TChangeDiskDlg::TChangeDiskDlg(Prompts& prompts, const QString& targetFolder, QWidget* parent)
    : QDialog(parent), prompts_(prompts) {
    InitResources();
    setObjectName(QStringLiteral("TChangeDiskDlg"));
    setWindowTitle(QStringLiteral("提示"));
    SetUpFixedDialog(this, 330, 237, Qt::WindowStaysOnTopHint);
    setFont(SongFont());

    auto* icon = new QLabel(this);
    icon->setGeometry(Scaled(16), Scaled(14), Scaled(32), Scaled(32));
    icon->setPixmap(
        QIcon(QStringLiteral(":/icons/information.png")).pixmap(Scaled(32), Scaled(32)));

    label1_ = new QLabel(this);
    QFont bold = label1_->font();
    bold.setBold(true);
    label1_->setFont(bold);
    SetColour(label1_, QPalette::WindowText, kMaroon);
    label1_->setGeometry(Scaled(60), Scaled(20), Scaled(250), Scaled(22));

    groupBox1_ = new QGroupBox(QString(), this);
    groupBox1_->setGeometry(Scaled(12), Scaled(58), Scaled(306), Scaled(120));
    auto* label2 = new QLabel(QStringLiteral("指定新的备份位置"), groupBox1_);
    label2->move(Scaled(12), Scaled(22));
    // The buttons row sits three fifths down the group: 72 when the group is 120 high.
    const int buttonTop = groupBox1_->height() * 3 / 5;
    buttonSelectDirectory_ = new QPushButton(QStringLiteral("浏览(&F)"), groupBox1_);
    // The button as narrow as its text allows, the path field as wide as the
    // rest of the group.
    const int buttonWidth =
        qMax(Scaled(64), buttonSelectDirectory_->sizeHint().width() - Scaled(8));
    // At scale 1 a text hint of 80 gives a width of 72 and a hint of 60 the minimum 64; the button
    // then ends 12 inside the right edge, 306 - 12 - 72 = 222.
    const int buttonLeft = groupBox1_->width() - Scaled(12) - buttonWidth;
    buttonSelectDirectory_->setGeometry(buttonLeft, buttonTop, buttonWidth, Scaled(26));
    editDestinationDirectory_ = new PathField(groupBox1_);
    editDestinationDirectory_->setObjectName(QStringLiteral("EditDestinationDirectory"));
    // The 22-high field starts 2 below the 26-high button's top to sit centred beside it, and
    // stops 6 short of it: 222 - 6 - 12 = 204 wide in the example.
    editDestinationDirectory_->setGeometry(Scaled(12), buttonTop + 2,
                                           buttonLeft - Scaled(6) - Scaled(12), Scaled(22));
    editDestinationDirectory_->SetPath(targetFolder);

    buttonContinue_ = new QPushButton(QStringLiteral("继续备份(&C)"), this);
    buttonContinue_->setGeometry(Scaled(120), Scaled(194), Scaled(96), Scaled(28));
    // Enter presses Continue, which still refuses an empty path.
    buttonContinue_->setDefault(true);
    buttonStop_ = new QPushButton(QStringLiteral("中止备份(&S)"), this);
    buttonStop_->setGeometry(Scaled(222), Scaled(194), Scaled(96), Scaled(28));

    connect(buttonSelectDirectory_, &QPushButton::clicked, this,
            &TChangeDiskDlg::ButtonSelectDirectoryClick);
    connect(buttonContinue_, &QPushButton::clicked, this, &TChangeDiskDlg::ButtonContinueClick);
    connect(buttonStop_, &QPushButton::clicked, this, &TChangeDiskDlg::ButtonStopClick);

    // Centred on the primary screen; without one, the dialog keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TChangeDiskDlg::SetFull(bool full) {
    label1_->setText(full ? QStringLiteral("备份磁盘已写满!") : QStringLiteral("备份磁盘不可用!"));
}

QString TChangeDiskDlg::Folder() const {
    return editDestinationDirectory_->Path();
}

void TChangeDiskDlg::ButtonSelectDirectoryClick() {
    QString folder = editDestinationDirectory_->Path();
    // The field changes only when a folder was picked.
    if (PickFolder(prompts_, QStringLiteral("请选择新的备份目标:"), folder))
        editDestinationDirectory_->SetPath(folder);
}

void TChangeDiskDlg::ButtonContinueClick() {
    if (editDestinationDirectory_->Path().isEmpty()) {
        QApplication::beep();
        return;
    }
    accept();
}

// No is the default answer, so Enter at the question does not stop the task.
void TChangeDiskDlg::ButtonStopClick() {
    // The stop button ends the task after the question, only on yes.
    if (prompts_.ShowMessage({QStringLiteral("提示"), QStringLiteral("是否确定中止本次备份任务 ?"),
                              PromptIcon::Question, Yes | No, No, true}) == Yes)
        QDialog::reject();
}

void TChangeDiskDlg::keyPressEvent(QKeyEvent* event) {
    // Escape is no way to end a backup: the dialog offers its stop button,
    // and its close box ends the task as it is.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    // Escape with a modifier, and any other key, goes to QDialog as usual.
    QDialog::keyPressEvent(event);
}

} // namespace quorvel
