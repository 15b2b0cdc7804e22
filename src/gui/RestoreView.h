#pragma once

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace quorvel {

class ReadOnlyMemo;

// The restore view: what to restore ("选择恢复源" and the plan of disks and
// files below it), where to ("恢复到原位置" or a chosen folder), and
// "立即恢复".
class TRestoreView final : public QWidget {
    Q_OBJECT
public:
    explicit TRestoreView(QWidget* parent = nullptr);

    // The view as it opens from the menu: back to the original place, no
    // plan, "立即恢复" off. The chosen folder is kept.
    void Prepare();

    // Either radio button: the folder controls follow the choice; a chosen
    // place without a folder cannot be restored to.
    void RadioButtonRevert1Click();

    QPushButton* ButtonSelectRevertFile() const { return buttonSelectRevertFile_; }
    QPlainTextEdit* MemoRevertDisk() const;
    QRadioButton* RadioButtonRevert1() const { return radioButtonRevert1_; }
    QRadioButton* RadioButtonRevert2() const { return radioButtonRevert2_; }
    QPushButton* ButtonSelectRevertPath() const { return buttonSelectRevertPath_; }
    QLineEdit* EditRevertPath() const { return editRevertPath_; }
    QPushButton* ButtonRevert() const { return buttonRevert_; }

private:
    QPushButton* buttonSelectRevertFile_;
    ReadOnlyMemo* memoRevertDisk_;
    QRadioButton* radioButtonRevert1_;
    QRadioButton* radioButtonRevert2_;
    QPushButton* buttonSelectRevertPath_;
    QLineEdit* editRevertPath_;
    QPushButton* buttonRevert_;
};

} // namespace quorvel
