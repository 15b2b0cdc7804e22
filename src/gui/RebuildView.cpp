/*
 * Builds the rebuild view: a frameless read-only text telling the user what to do, a browse button
 * beside a read-only path field, and a start button.
 */
#include "gui/RebuildView.h"

#include "gui/ReadOnlyMemo.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

namespace quorvel {

TRebuildView::TRebuildView(QWidget* parent)
    : QWidget(parent), memo_(new ReadOnlyMemo(this)),
      buttonSelectDBPath_(new QPushButton(QStringLiteral("浏览"), this)),
      editRevertDBPath_(new QLineEdit(this)),
      buttonRevertDB_(new QPushButton(QStringLiteral("开始"), this)) {
    memo_->setObjectName(QStringLiteral("MemoRevertDB"));
    // Without its frame, the memo reads as plain text on the view.
    memo_->DropFrame();
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo_->setPlainText(QStringLiteral("当备份系统被破坏，或您重装了系统,您需要重建备\n"
                                       "份系统，恢复所有的历史备份记录\n"
                                       "\n"
                                       "\n"
                                       "请您选择/插入最后一次备份的目标磁盘，以便恢复\n"
                                       "备份记录："));
    // The text sits on the view's own cream, like the view around it.
    memo_->viewport()->setAutoFillBackground(false);
    buttonSelectDBPath_->setObjectName(QStringLiteral("ButtonSelectDBPath"));
    editRevertDBPath_->setObjectName(QStringLiteral("EditRevertDBPath"));
    // The field is read-only: the path is set from code, not typed.
    editRevertDBPath_->setReadOnly(true);
    buttonRevertDB_->setObjectName(QStringLiteral("ButtonRevertDB"));

    auto* layout = new QGridLayout(this);
    // The text spans both columns. Empty row 2 takes the spare height, pushing the start button to
    // the bottom right, and column 1 lets the path field take the spare width.
    layout->addWidget(memo_, 0, 0, 1, 2);
    layout->addWidget(buttonSelectDBPath_, 1, 0);
    layout->addWidget(editRevertDBPath_, 1, 1);
    layout->addWidget(buttonRevertDB_, 3, 1, Qt::AlignRight);
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(1, 1);
}

// The memo is handed out as its base class.
QPlainTextEdit* TRebuildView::Memo() const {
    return memo_;
}

} // namespace quorvel
