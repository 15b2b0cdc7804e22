#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

namespace quorvel {

// The work log read-only, scrolled to one task's lines and with them marked.
class WorkLogDialog final : public QDialog {
    Q_OBJECT
public:
    // lines as ReadWorkLogLines gives them; firstLine..lastLine (0-based) are
    // the task's, none when firstLine is negative.
    WorkLogDialog(const QStringList& lines, int firstLine, int lastLine, QWidget* parent);

    QPlainTextEdit* Text() const { return text_; }
    // The line the cursor stands on (the task's first line).
    int CurrentLine() const;
    // The lines marked as the task's, first and last.
    QPair<int, int> MarkedLines() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* text_ = nullptr;
};

} // namespace quorvel
