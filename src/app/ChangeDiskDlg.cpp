/*
 * Shows a fixed-size dialog that stays on top when the backup disk is full or unavailable. In it
 * the user can pick a new target folder and continue, or stop the task. SetFull chooses the
 * headline, and Folder returns what the read-only field holds. Browsing only ever puts an absolute
 * path ending in a slash into that field. Continue accepts only a non-empty folder, Stop rejects
 * after a confirming question, and the close box rejects without asking.
 */
#include "ChangeDiskDlg.h"

#include "Dpi.h"

#include "Prompts.h"
#include "Resources.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace quorvel {

namespace {

// Shorthand for Scaled, which turns design pixels into pixels for the screen's DPI.
int S(int pixels) {
    return Scaled(pixels);
}

} // namespace

TChangeDiskDlg::TChangeDiskDlg(Prompts& prompts, const QString& targetFolder, QWidget* parent)
    : QDialog(parent), prompts_(prompts) {
    InitResources();
    setObjectName(QStringLiteral("TChangeDiskDlg"));
    setWindowTitle(QStringLiteral("提示"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    // Every position and size below is laid out in design pixels and passed through S, so the
    // layout stays proportional at any scale.
    setFixedSize(S(330), S(237));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(255, 251, 240));
    setPalette(palette);
    setFont(QFont(QStringLiteral("宋体")));

    auto* icon = new QLabel(this);
    icon->setGeometry(S(16), S(14), S(32), S(32));
    icon->setPixmap(QIcon(QStringLiteral(":/icons/information.png")).pixmap(S(32), S(32)));

    label1_ = new QLabel(this);
    QFont bold = label1_->font();
    bold.setBold(true);
    label1_->setFont(bold);
    QPalette darkRed = label1_->palette();
    darkRed.setColor(QPalette::WindowText, QColor(128, 0, 0));
    label1_->setPalette(darkRed);
    label1_->setGeometry(S(60), S(20), S(250), S(22));

    groupBox1_ = new QGroupBox(QString(), this);
    groupBox1_->setGeometry(S(12), S(58), S(306), S(120));
    auto* label2 = new QLabel(QStringLiteral("指定新的备份位置"), groupBox1_);
    label2->move(S(12), S(22));
    // This is derived from the group box's already scaled height. At scale 1 it is 120 * 3 / 5 =
    // 72.
    const int buttonTop = groupBox1_->height() * 3 / 5;
    buttonSelectDirectory_ = new QPushButton(QStringLiteral("浏览(&F)"), groupBox1_);
    buttonSelectDirectory_->setGeometry(S(222), buttonTop, S(72), S(26));
    editDestinationDirectory_ = new QLineEdit(targetFolder, groupBox1_);
    editDestinationDirectory_->setObjectName(QStringLiteral("EditDestinationDirectory"));
    editDestinationDirectory_->setReadOnly(true);
    // The unscaled +2 sits the 22-high edit inside the 26-high button row.
    editDestinationDirectory_->setGeometry(S(12), buttonTop + 2, S(204), S(22));

    buttonContinue_ = new QPushButton(QStringLiteral("继续备份(&C)"), this);
    buttonContinue_->setGeometry(S(120), S(194), S(96), S(28));
    buttonContinue_->setDefault(true);
    buttonStop_ = new QPushButton(QStringLiteral("中止备份(&S)"), this);
    buttonStop_->setGeometry(S(222), S(194), S(96), S(28));

    connect(buttonSelectDirectory_, &QPushButton::clicked, this,
            &TChangeDiskDlg::ButtonSelectDirectoryClick);
    connect(buttonContinue_, &QPushButton::clicked, this, &TChangeDiskDlg::ButtonContinueClick);
    connect(buttonStop_, &QPushButton::clicked, this, &TChangeDiskDlg::ButtonStopClick);

    // The dialog is centred on the primary screen. Without one, it stays where Qt places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TChangeDiskDlg::SetFull(bool full) {
    // The headline stays empty until this is called.
    label1_->setText(full ? QStringLiteral("备份磁盘已写满!") : QStringLiteral("备份磁盘不可用!"));
}

QString TChangeDiskDlg::Folder() const {
    return editDestinationDirectory_->text();
}

void TChangeDiskDlg::ButtonSelectDirectoryClick() {
    const QString current = editDestinationDirectory_->text();
    // The current text is passed without its last character, which drops the trailing slash this
    // dialog appends.
    QString chosen = prompts_.ChooseFolder(QStringLiteral("请选择新的备份目标:"),
                                           current.isEmpty() ? QString() : current.chopped(1));
    if (chosen.isEmpty())
        return;
    // A relative choice is refused with a message, and the field keeps its previous folder.
    if (!chosen.startsWith(QLatin1Char('/'))) {
        prompts_.Inform(QStringLiteral("此版软件只支持映射驱动器"));
        return;
    }
    // The trailing slash keeps every folder chosen here in one form, which the chopped(1) above
    // relies on.
    if (!chosen.endsWith(QLatin1Char('/')))
        chosen.append(QLatin1Char('/'));
    editDestinationDirectory_->setText(chosen);
}

void TChangeDiskDlg::ButtonContinueClick() {
    // An empty field can only come from an empty targetFolder, because browsing never sets one.
    // The dialog beeps and stays open.
    if (editDestinationDirectory_->text().isEmpty()) {
        QApplication::beep();
        return;
    }
    accept();
}

void TChangeDiskDlg::ButtonStopClick() {
    // Only a Yes answer rejects. Any other answer leaves the dialog open.
    if (prompts_.ShowMessage({QStringLiteral("提示"), QStringLiteral("是否确定中止本次备份任务 ?"),
                              PromptIcon::Question, Yes | No, No, true}) == Yes)
        reject();
}

void TChangeDiskDlg::closeEvent(QCloseEvent* event) {
    // The close box stops the task, as the stop button does after its question.
    setResult(QDialog::Rejected);
    QDialog::closeEvent(event);
}

} // namespace quorvel
