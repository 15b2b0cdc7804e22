#pragma once

#include "engine/Prompts.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quorvel {

// The overwrite question of a restore: "是", "全是", "否" or "全不". Made
// for one question; the caller sets the caption. Escape and the close box
// answer "否".
class TDlgYesOrNo final : public QDialog {
    Q_OBJECT
public:
    // What each button closes the dialog with.
    enum ModalResult { mrYes = 6, mrNo = 7, mrNoToAll = 9, mrYesToAll = 10 };

    explicit TDlgYesOrNo(QWidget* parent = nullptr);

    void SetMessage(const QString& message);
    // The answer the dialog was closed with; No when it was dismissed.
    PromptButton Answer() const;

    QLabel* ImageIcon() const { return imageIcon_; }
    QPlainTextEdit* MemoMsg() const { return memoMsg_; }
    QPushButton* ButtonYes() const { return buttonYes_; }
    QPushButton* ButtonYesToAll() const { return buttonYesToAll_; }
    QPushButton* ButtonNo() const { return buttonNo_; }
    QPushButton* ButtonNoToAll() const { return buttonNoToAll_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* AddButton(const QString& text, int x, ModalResult result);

    QLabel* imageIcon_;
    QPlainTextEdit* memoMsg_;
    QPushButton* buttonYes_;
    QPushButton* buttonYesToAll_;
    QPushButton* buttonNo_;
    QPushButton* buttonNoToAll_;
};

} // namespace quorvel
