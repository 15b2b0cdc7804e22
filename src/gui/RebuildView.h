#pragma once

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quorvel {

class ReadOnlyMemo;

// The view that rebuilds the backup records from the catalogue copy a backup
// left in its target folder: what to do, "浏览" with the chosen folder, and
// "开始". The main window handles the two buttons.
class TRebuildView final : public QWidget {
    Q_OBJECT
public:
    explicit TRebuildView(QWidget* parent = nullptr);

    QPlainTextEdit* Memo() const;
    QPushButton* ButtonSelectDBPath() const { return buttonSelectDBPath_; }
    QLineEdit* EditRevertDBPath() const { return editRevertDBPath_; }
    QPushButton* ButtonRevertDB() const { return buttonRevertDB_; }

private:
    ReadOnlyMemo* memo_;
    QPushButton* buttonSelectDBPath_;
    QLineEdit* editRevertDBPath_;
    QPushButton* buttonRevertDB_;
};

} // namespace quorvel
