/*
 * Runs the overwrite question of a restore as a fixed-size dialog: an information icon, a
 * read-only message and four buttons, each closing the dialog with its own ModalResult. The caller
 * sets the message with SetMessage, runs the dialog, then reads Answer, which maps the closing
 * result back to a PromptButton. Any other way of closing leaves a result that Answer reports as
 * No. Key presses reach the buttons by their mnemonic letters with or without Alt.
 */
#include "gui/DlgYesOrNo.h"

#include "gui/Dpi.h"
#include "gui/GuiLook.h"
#include "gui/Resources.h"

#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace quorvel {

TDlgYesOrNo::TDlgYesOrNo(QWidget* parent)
    : QDialog(parent), imageIcon_(new QLabel(this)), memoMsg_(new QPlainTextEdit(this)) {
    InitResources();
    setObjectName(QStringLiteral("TDlgYesOrNo"));
    // Laid out for 343 × 109 pixels at 96 dpi; every geometry below is scaled the same way.
    SetUpFixedDialog(this, 343, 109);
    QFont font = SongFont();
    font.setPointSize(9);
    setFont(font);

    imageIcon_->setObjectName(QStringLiteral("ImageIcon"));
    imageIcon_->setGeometry(Scaled(16), Scaled(16), Scaled(32), Scaled(32));
    imageIcon_->setPixmap(
        QIcon(QStringLiteral(":/icons/information.png")).pixmap(Scaled(32), Scaled(32)));

    memoMsg_->setObjectName(QStringLiteral("MemoMsg"));
    memoMsg_->setGeometry(Scaled(56), Scaled(16), Scaled(281), Scaled(55));
    memoMsg_->setReadOnly(true);
    memoMsg_->setFrameShape(QFrame::NoFrame);
    memoMsg_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memoMsg_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    memoMsg_->setFocusPolicy(Qt::NoFocus);
    SetColour(memoMsg_, QPalette::Base, kCream);
    // The text starts at the memo's edge, beside the icon.
    memoMsg_->document()->setDocumentMargin(0);

    // The x values place the four 75-pixel buttons in one row at y = 74.
    buttonYes_ = AddButton(QStringLiteral("是(&Y)"), 12, mrYes);
    buttonYesToAll_ = AddButton(QStringLiteral("全是(&A)"), 92, mrYesToAll);
    buttonNo_ = AddButton(QStringLiteral("否(&N)"), 180, mrNo);
    buttonNoToAll_ = AddButton(QStringLiteral("全不(&o)"), 260, mrNoToAll);
    buttonYes_->setObjectName(QStringLiteral("ButtonYes"));
    buttonYesToAll_->setObjectName(QStringLiteral("ButtonYesToAll"));
    buttonNo_->setObjectName(QStringLiteral("ButtonNo"));
    buttonNoToAll_->setObjectName(QStringLiteral("ButtonNoToAll"));

    // rect() already has the fixed size, so centring on the primary screen is exact even before
    // the dialog is shown.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

QPushButton* TDlgYesOrNo::AddButton(const QString& text, int x, ModalResult result) {
    auto* button = new QPushButton(text, this);
    button->setGeometry(Scaled(x), Scaled(74), Scaled(75), Scaled(25));
    // done() ends exec() with the button's ModalResult, and Answer reads it back through result().
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    return button;
}

void TDlgYesOrNo::SetMessage(const QString& message) {
    // The question on a line of its own, after the path: a long path wraps
    // anywhere, the question never.
    QString shown = message;
    // Taking the last occurrence means a path that itself contains the phrase is left intact;
    // question > 0 requires some path before it.
    const qsizetype question = shown.lastIndexOf(QStringLiteral(" 已存在!"));
    // Only the space before the question becomes a line break, e.g. "D:/a.txt 已存在!" turns into
    // "D:/a.txt" and "已存在!" on two lines.
    if (question > 0)
        shown.replace(question, 1, QLatin1Char('\n'));
    memoMsg_->setPlainText(shown);
}

void TDlgYesOrNo::keyPressEvent(QKeyEvent* event) {
    // As in a message box, the buttons' letters work without Alt.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier) {
        for (QPushButton* button : {buttonYes_, buttonYesToAll_, buttonNo_, buttonNoToAll_})
            if (QKeySequence::mnemonic(button->text()) == QKeySequence(Qt::ALT | event->key())) {
                button->click();
                return;
            }
    }
    // Unmatched keys, Escape included, go to QDialog; Escape rejects, and Answer turns that result
    // into No.
    QDialog::keyPressEvent(event);
}

PromptButton TDlgYesOrNo::Answer() const {
    switch (result()) {
    case mrYes:
        return Yes;
    case mrYesToAll:
        return YesToAll;
    case mrNoToAll:
        return NoToAll;
    default: // "否", Escape or the close box
        return No;
    }
}

} // namespace quorvel
