#pragma once

#include "engine/ProgressView.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quorvel {

class ElidedLabel;
class ProgressThrottle;
class ReadOnlyMemo;

// The progress view of a backup or a restore: the task's name, the file
// being worked on with its bar, the overall bar with its counter, the latest
// lines and the stop button. What the engine reports is held and drawn at
// most ten times a second.
class ProgressPanel final : public QWidget, public ProgressView {
    Q_OBJECT
public:
    static constexpr qint64 kNamedCopyBytes = 1 << 20;
    // A progress bar costs about a millisecond to draw: ten times a second
    // is enough to follow; events run every 25 ms.
    static constexpr int kProgressDrawMilliseconds = 100;
    static constexpr int kEventsMilliseconds = 25;

    explicit ProgressPanel(QWidget* parent = nullptr);

    // Empty bars and lines for a new task, its name and the stop button's
    // caption.
    void Prepare(const QString& task, const QString& stopCaption);
    // The file bar at a copy's percentage (the window's MSG_FILE_PROGRESS).
    void ShowFilePercent(int percent);
    // Draws what is held now.
    void Flush();
    // The stop button on or off, drawing nothing held.
    void SetStopEnabled(bool enabled);
    // As if the stop button were clicked.
    void ClickStop();
    QStringList Lines() const { return progressLines_; }

    void ShowProgressLine(const QString& text) override;
    void SetStatusText(const QString& text) override;
    void ResetOverallProgress() override;
    void SetOverallMaximum(int n) override;
    void StepOverallProgress() override;
    void StepFileBar() override;
    void ResetFileBar() override;
    void ClearProgressLines() override;
    void ShowFileName(const QString& path) override;
    void ShowCopyProgress(qint64 done, qint64 size) override;
    void EnableStopButton(bool enabled) override;

Q_SIGNALS:
    // The task's status line, for the window's status bar.
    void statusTextChanged(const QString& text);
    // Each progress line as it is shown (relayed to a waiting command line).
    void progressLineShown(const QString& text);
    void stopClicked();

private:
    void ApplyProgress();

    QLabel* labelTaskName_ = nullptr;
    ElidedLabel* labelFileName_ = nullptr;
    QProgressBar* progressFile_ = nullptr;
    QLabel* labelProgress_ = nullptr;
    QProgressBar* progressAll_ = nullptr;
    ReadOnlyMemo* memoShowFile_ = nullptr;
    QPushButton* buttonStop_ = nullptr;
    ProgressThrottle* progressThrottle_ = nullptr;
    QStringList progressLines_;
    // What the engine reported last, drawn by progressThrottle_: the list's
    // lines, the file name, the two bars and the counter.
    QString pendingFileName_;
    bool fileNamePending_ = false;
    int overallPosition_ = 0;
    bool positionPending_ = false;
    bool linesPending_ = false;
    int fileBarPosition_ = 0;
    bool fileBarPending_ = false;
    QElapsedTimer sinceFileBarEvents_;
};

} // namespace quorvel
