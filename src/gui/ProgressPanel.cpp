/*
 * Shows a task's progress while ProgressThrottle decides when it is drawn. Each Show or Step call
 * stores its value, raises a pending flag and calls Changed. ApplyProgress, the throttle's
 * callback, draws only what is flagged and lowers the flags. Calls that change the view at once
 * flush the held values first, while the resets and ShowFilePercent drop a held value instead of
 * drawing it.
 */
#include "gui/ProgressPanel.h"

#include "gui/ElidedLabel.h"
#include "gui/GuiLook.h"
#include "gui/ProgressThrottle.h"
#include "gui/ReadOnlyMemo.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel {

ProgressPanel::ProgressPanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    labelTaskName_ = MaroonLabel(QString(), this);
    labelTaskName_->setObjectName(QStringLiteral("LabelTaskName"));
    layout->addWidget(labelTaskName_);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("单个进度："), this));
    labelFileName_ = new ElidedLabel(this);
    labelFileName_->setObjectName(QStringLiteral("LabelFileName"));
    fileRow->addWidget(labelFileName_, 1);
    layout->addLayout(fileRow);
    progressFile_ = new QProgressBar(this);
    progressFile_->setObjectName(QStringLiteral("ProgressFile"));
    progressFile_->setRange(0, 100);
    progressFile_->setValue(0);
    layout->addWidget(progressFile_);
    auto* allRow = new QHBoxLayout;
    allRow->addWidget(new QLabel(QStringLiteral("总体进度："), this));
    labelProgress_ = new QLabel(this);
    labelProgress_->setObjectName(QStringLiteral("LabelProgress"));
    allRow->addWidget(labelProgress_, 1);
    layout->addLayout(allRow);
    progressAll_ = new QProgressBar(this);
    progressAll_->setObjectName(QStringLiteral("ProgressAll"));
    progressAll_->setRange(0, 100);
    progressAll_->setValue(0);
    layout->addWidget(progressAll_);
    progressThrottle_ =
        new ProgressThrottle([this] { ApplyProgress(); }, kProgressDrawMilliseconds, this);
    memoShowFile_ = new ReadOnlyMemo(this);
    memoShowFile_->setObjectName(QStringLiteral("MemoShowFile"));
    memoShowFile_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoShowFile_->setContextMenuPolicy(Qt::PreventContextMenu);
    memoShowFile_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoShowFile_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(memoShowFile_, 1);
    buttonStop_ = new QPushButton(QStringLiteral("中止备份(&S)"), this);
    buttonStop_->setObjectName(QStringLiteral("ButtonStop"));
    connect(buttonStop_, &QPushButton::clicked, this, &ProgressPanel::stopClicked);
    layout->addWidget(buttonStop_, 0, Qt::AlignRight);
}

// Lowering the flags keeps a value held from the last task from being drawn by the throttle's next
// apply, which can still come because the throttle stays pending.
void ProgressPanel::Prepare(const QString& task, const QString& stopCaption) {
    labelTaskName_->setText(task);
    buttonStop_->setText(stopCaption);
    progressFile_->setValue(0);
    fileBarPending_ = false;
    progressAll_->setValue(0);
    overallPosition_ = 0;
    positionPending_ = false;
    fileNamePending_ = false;
    progressLines_.clear();
    linesPending_ = false;
    memoShowFile_->clear();
    labelFileName_->SetFullText(QString());
}

// A pending StepFileBar position is dropped so it cannot overwrite this percentage later.
void ProgressPanel::ShowFilePercent(int percent) {
    fileBarPending_ = false;
    progressFile_->setValue(percent);
}

void ProgressPanel::Flush() {
    progressThrottle_->Flush();
}

void ProgressPanel::SetStopEnabled(bool enabled) {
    buttonStop_->setEnabled(enabled);
}

// Unlike SetStopEnabled, this draws what is held first.
void ProgressPanel::EnableStopButton(bool enabled) {
    progressThrottle_->Flush();
    buttonStop_->setEnabled(enabled);
}

void ProgressPanel::SetStatusText(const QString& text) {
    progressThrottle_->Flush();
    labelTaskName_->setText(text);
    Q_EMIT statusTextChanged(text);
}

void ProgressPanel::ApplyProgress() {
    if (linesPending_) {
        // The whole list is set each time, and moving the cursor to the end scrolls to the newest
        // line.
        memoShowFile_->setPlainText(progressLines_.join(QLatin1Char('\n')));
        memoShowFile_->moveCursor(QTextCursor::End);
        linesPending_ = false;
    }
    if (fileNamePending_) {
        // Cut to the width the font really draws, in the middle, so the start
        // of the path and the file name both stay in view.
        labelFileName_->SetFullText(pendingFileName_);
        fileNamePending_ = false;
    }
    if (fileBarPending_) {
        progressFile_->setValue(fileBarPosition_);
        fileBarPending_ = false;
    }
    if (positionPending_) {
        progressAll_->setValue(overallPosition_);
        // The counter is read back from the bar: 7 steps of 20 show "7 / 20".
        labelProgress_->setText(
            QStringLiteral("%1 / %2").arg(progressAll_->value()).arg(progressAll_->maximum()));
        positionPending_ = false;
    }
}

void ProgressPanel::ResetOverallProgress() {
    positionPending_ = false;
    overallPosition_ = 0;
    progressAll_->setValue(0);
    labelProgress_->clear();
}

void ProgressPanel::SetOverallMaximum(int n) {
    progressThrottle_->Flush();
    // A negative count becomes 0, and the position is read back from the bar so the next step
    // counts from what the bar shows now.
    progressAll_->setMaximum(qMax(n, 0));
    overallPosition_ = progressAll_->value();
    labelProgress_->clear();
}

void ProgressPanel::StepOverallProgress() {
    // The position is capped: with a maximum of 3 and position 3, another step leaves it at 3.
    overallPosition_ = qMin(overallPosition_ + 1, progressAll_->maximum());
    positionPending_ = true;
    progressThrottle_->Changed();
}

void ProgressPanel::StepFileBar() {
    // With nothing held, counting starts from the bar's value, which may be one set by
    // ShowFilePercent.
    if (!fileBarPending_)
        fileBarPosition_ = progressFile_->value();
    ++fileBarPosition_;
    // The bar cycles: in the range 0 to 100, a step from 99 reaches 100 and wraps to 0.
    if (fileBarPosition_ >= progressFile_->maximum())
        fileBarPosition_ = 0;
    fileBarPending_ = true;
    progressThrottle_->Changed();
    // Called every few dozen rows or files: the window's turn comes every
    // few dozen milliseconds.
    if (!sinceFileBarEvents_.isValid() || sinceFileBarEvents_.elapsed() >= kEventsMilliseconds) {
        // Pending events run from inside the engine's call. The timer is invalid before the first
        // call, so the first step runs them.
        QCoreApplication::processEvents();
        sinceFileBarEvents_.start();
    }
}

void ProgressPanel::ResetFileBar() {
    fileBarPending_ = false;
    progressFile_->setValue(0);
}

void ProgressPanel::ClearProgressLines() {
    // The held name is drawn first, so a later apply cannot bring it back over the cleared label.
    progressThrottle_->Flush();
    labelFileName_->SetFullText(QString());
    labelProgress_->clear();
}

void ProgressPanel::ShowCopyProgress(qint64 done, qint64 size) {
    // A copy that takes a while shows its file's name before its progress.
    if (done == 0 && size >= kNamedCopyBytes)
        progressThrottle_->Flush();
}

void ProgressPanel::ShowFileName(const QString& path) {
    pendingFileName_ = path;
    fileNamePending_ = true;
    progressThrottle_->Changed();
}

void ProgressPanel::ShowProgressLine(const QString& text) {
    AppendProgressLine(progressLines_, text);
    linesPending_ = true;
    progressThrottle_->Changed();
    // This is emitted at once for each line, not throttled.
    Q_EMIT progressLineShown(text);
}

void ProgressPanel::ClickStop() {
    // click() emits stopClicked as a real click does, and does nothing while the button is
    // disabled.
    buttonStop_->click();
}

} // namespace quorvel
