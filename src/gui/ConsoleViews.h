#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QTextEdit;

namespace quorvel {

struct BackupProperties;
class ReadOnlyMemo;

// The console's small views, each a panel of the window's stack.

// "欢迎使用": the background picture and the welcome line centred over it.
// The picture also lies under the about view while that is in front.
class WelcomeView final : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeView(QWidget* parent = nullptr);
    // The background picture under panel, filling it as it is resized.
    void MoveBackgroundTo(QWidget* panel);
    void CentreLabel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* background_;
    QLabel* welcomeLabel_;
};

// "立即备份": the enabled sources, the target and the strategy of the task,
// and the button that starts it.
class ImmediateBackupView final : public QWidget {
    Q_OBJECT
public:
    explicit ImmediateBackupView(QWidget* parent = nullptr);
    void ShowTask(const BackupProperties& properties);

Q_SIGNALS:
    void backupClicked();

private:
    ReadOnlyMemo* memoBackupSource_;
    QLineEdit* editBackupPath_;
    ReadOnlyMemo* memoBackupMode_;
};

// "关于": the version and the copyright notice.
class AboutView final : public QWidget {
    Q_OBJECT
public:
    explicit AboutView(QWidget* parent = nullptr);
    void ShowNotice();

private:
    QTextEdit* notice_;
};

// "恢复情况汇总": what a restore run did.
class RestoreSummaryView final : public QWidget {
    Q_OBJECT
public:
    explicit RestoreSummaryView(QWidget* parent = nullptr);
    void ShowLines(const QStringList& lines);

private:
    ReadOnlyMemo* memoCollect_;
};

} // namespace quorvel
