#pragma once

#include "restore/RestoreQueue.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace quorvel {

class Clock;
class Prompts;
class ReadOnlyMemo;
class TTreeSelectDlg;
class VolumeTable;
class WindowStacking;

// The restore view: what to restore ("选择恢复源" and the plan of disks and
// files below it), where to ("恢复到原位置" or a chosen folder), and
// "立即恢复", which the main window runs.
class TRestoreView final : public QWidget {
    Q_OBJECT
public:
    // queue: the disks to restore from, made by each selection and consumed
    // by the run; it belongs to the main window.
    TRestoreView(Prompts& prompts, WindowStacking& stacking, TTreeSelectDlg& treeDialog,
                 const VolumeTable& volumes, RestoreQueue& queue, QWidget* parent = nullptr);

    // The disks the next restore works through.
    RestoreQueue& Queue() const { return queue_; }
    // The clock of the plan's time stamps.
    void SetClock(const Clock* clock);

    // The view as it opens from the menu: back to the original place, no
    // plan, "立即恢复" off, the newest copies; the past task starts listed to
    // choose from. The chosen folder is kept.
    void Prepare();

    // A time chosen in the list: the tree is filled afresh with the files
    // as they were then, and a plan made for another time is dropped.
    void ComboRevertTimeChange();
    // The chosen state: a task's start (UTC nanoseconds, the last one
    // taken in), or nothing for the newest copies.
    std::optional<qint64> ChosenTime() const;

    // "选择恢复源": the tree dialog, filled afresh; on OK the chosen files
    // become the queue and the plan in the memo.
    void ButtonSelectRevertFileClick();
    // Either radio button: the folder controls follow the choice; a chosen
    // place without a folder cannot be restored to.
    void RadioButtonRevert1Click();
    // "浏览文件夹": a folder for the restore, on a drive that may take it.
    void ButtonSelectRevertPathClick();

    QPushButton* ButtonSelectRevertFile() const { return buttonSelectRevertFile_; }
    QComboBox* ComboRevertTime() const { return comboRevertTime_; }
    QPlainTextEdit* MemoRevertDisk() const;
    QRadioButton* RadioButtonRevert1() const { return radioButtonRevert1_; }
    QRadioButton* RadioButtonRevert2() const { return radioButtonRevert2_; }
    QPushButton* ButtonSelectRevertPath() const { return buttonSelectRevertPath_; }
    QLineEdit* EditRevertPath() const { return editRevertPath_; }
    QPushButton* ButtonRevert() const { return buttonRevert_; }

private:
    Prompts& prompts_;
    WindowStacking& stacking_;
    TTreeSelectDlg& treeDialog_;
    const VolumeTable& volumes_;
    RestoreQueue& queue_;
    const Clock* clock_;
    QComboBox* comboRevertTime_;
    QPushButton* buttonSelectRevertFile_;
    ReadOnlyMemo* memoRevertDisk_;
    QRadioButton* radioButtonRevert1_;
    QRadioButton* radioButtonRevert2_;
    QPushButton* buttonSelectRevertPath_;
    QLineEdit* editRevertPath_;
    QPushButton* buttonRevert_;
};

} // namespace quorvel
