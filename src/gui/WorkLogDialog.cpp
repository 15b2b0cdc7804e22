/*
 * Shows the log lines in a read-only, unwrapped, fixed-width text view, with the task's lines
 * marked by full-width background selections and the cursor on the first of them. CurrentLine and
 * MarkedLines read back the cursor's block and the first and last of those selections. showEvent
 * scrolls the view once the dialog is up, so the marked lines start at the top.
 */
#include "gui/WorkLogDialog.h"

#include "gui/GuiLook.h"
#include "gui/ReadOnlyMemo.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace quorvel {

namespace {

const QColor kTaskMark(255, 236, 170);

} // namespace

WorkLogDialog::WorkLogDialog(const QStringList& lines, int firstLine, int lastLine, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("WorkLogDialog"));
    setWindowTitle(QStringLiteral("工作日志"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);
    resize(Scaled(640), Scaled(420));
    FillCream(this);
    auto* memo = new ReadOnlyMemo(this);
    memo->setObjectName(QStringLiteral("MemoWorkLog"));
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    text_ = memo;

    QList<QTextEdit::ExtraSelection> marks;
    // A firstLine out of range marks nothing and leaves the cursor at the start, so MarkedLines
    // then answers {-1, -1}.
    if (firstLine >= 0 && firstLine < lines.size()) {
        // Each of the task's lines marked across the whole width.
        const QTextDocument* document = memo->document();
        const int last = qBound(firstLine, lastLine, int(lines.size()) - 1);
        for (int line = firstLine; line <= last; ++line) {
            QTextEdit::ExtraSelection mark;
            // The lines were joined with line feeds, so block number n is line n. The cursor
            // selects nothing, but FullWidthSelection still colours the whole line.
            mark.cursor = QTextCursor(document->findBlockByNumber(line));
            mark.format.setBackground(kTaskMark);
            mark.format.setProperty(QTextFormat::FullWidthSelection, true);
            marks.append(mark);
        }
        memo->setTextCursor(QTextCursor(document->findBlockByNumber(firstLine)));
    }
    // An empty list clears any marks, so an out-of-range task shows none.
    memo->setExtraSelections(marks);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("ButtonClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memo);
    layout->addWidget(buttons);
}

int WorkLogDialog::CurrentLine() const {
    return text_->textCursor().blockNumber();
}

QPair<int, int> WorkLogDialog::MarkedLines() const {
    const QList<QTextEdit::ExtraSelection> marks = text_->extraSelections();
    if (marks.isEmpty())
        return {-1, -1};
    // The marks were appended in line order, so the first and last give the range's ends.
    return {marks.constFirst().cursor.blockNumber(), marks.constLast().cursor.blockNumber()};
}

// Scrolling waits for the show, after the base class has handled it, because the view's size and
// scroll range are known only then.
void WorkLogDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The task's first line near the top, its lines below it.
    text_->ensureCursorVisible();
    // (Without wrapping the scroll bar counts lines.)
    text_->verticalScrollBar()->setValue(CurrentLine());
}

} // namespace quorvel
