#pragma once

#include "engine/ProgressView.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>

namespace quorvel {

// How progress is shown on standard error.
enum class ProgressStyle {
    None,  // nothing (standard error is not a terminal)
    Plain, // every progress line and status text as a line of its own
    Bar,   // one line redrawn in place: files, bytes, rate, time left
};

// The progress view of the command line. Whatever the style, messages for
// the user go through Message, so they never run into the bar.
class TerminalProgress final : public ProgressView {
public:
    // poll runs at every report: the command looks at its stop signal there.
    TerminalProgress(ProgressStyle style, std::function<void()> poll = {});
    ~TerminalProgress() override;

    ProgressStyle Style() const { return style_; }

    void ShowProgressLine(const QString& text) override;
    void SetStatusText(const QString& text) override;
    void ResetOverallProgress() override;
    void SetOverallMaximum(int n) override;
    void StepOverallProgress() override;
    void StepFileBar() override;
    void ResetFileBar() override {}
    void ClearProgressLines() override;
    void ShowFileName(const QString& path) override;
    void EnableStopButton(bool) override {}
    void ShowCopyProgress(qint64 done, qint64 size) override;

    // One line for the user on standard error, above the bar.
    void Message(const QString& line);
    // Takes the bar off the screen until the next report (before a question).
    void Pause();
    // Takes the bar off the screen for good (before the results).
    void Finish();

    // The bar's text for a width in columns (what Bar draws): it never takes
    // the last column, giving up the rate, the bytes, the bar and the file's
    // name as the line narrows.
    QString BarText(int columns) const;

private:
    void Poll();
    void Redraw(bool now = false);

    ProgressStyle style_;
    std::function<void()> poll_;
    QString status_;
    QString fileName_;
    int position_ = 0;
    int maximum_ = 0;
    qint64 bytesBefore_ = 0; // of the copies before the one at hand
    qint64 bytesNow_ = 0;    // of the copy at hand
    qint64 copySize_ = 0;    // the size of the copy at hand
    QElapsedTimer sinceStart_;
    QElapsedTimer sinceDrawn_;
    bool drawn_ = false;
    static constexpr int kUnboundedColumns = 1000;
};

// The columns a text takes on a terminal: two for East Asian wide characters.
int DisplayWidth(const QString& text);

} // namespace quorvel
