/*
 * Declares the dialog that offers a different backup folder, built from a label, a group box, a
 * path field and buttons to pick a folder, continue or stop. SetFull takes whether the target is
 * full, and Folder reads back the chosen path. The click handlers are public, and accessors expose
 * the label, path field, continue and stop buttons. prompts_ is a reference, so the Prompts object
 * must outlive the dialog.
 */
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

namespace quorvel {

class PathField;
class Prompts;

// Asks for a new backup place when the target is full or gone.
class TChangeDiskDlg final : public QDialog {
    Q_OBJECT
public:
    TChangeDiskDlg(Prompts& prompts, const QString& targetFolder, QWidget* parent = nullptr);

    void SetFull(bool full);
    QString Folder() const;

    void ButtonSelectDirectoryClick();
    void ButtonContinueClick();
    void ButtonStopClick();

    QLabel* Label1() const { return label1_; }
    PathField* EditDestinationDirectory() const { return editDestinationDirectory_; }
    QPushButton* ButtonContinue() const { return buttonContinue_; }
    QPushButton* ButtonStop() const { return buttonStop_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Prompts& prompts_;
    QLabel* label1_;
    QGroupBox* groupBox1_;
    PathField* editDestinationDirectory_;
    QPushButton* buttonSelectDirectory_;
    QPushButton* buttonContinue_;
    QPushButton* buttonStop_;
};

} // namespace quorvel
