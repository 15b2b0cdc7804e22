#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

// What the engine drives in the main window's progress view. The main window
// implements it; tests and benchmarks use their own.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    // Appends a line to the progress list, which keeps the latest 21 lines.
    virtual void ShowProgressLine(const QString& text) = 0;
    // The task label and the first status-bar panel show text.
    virtual void SetStatusText(const QString& text) = 0;
    // Overall bar to 0, its counter text empty.
    virtual void ResetOverallProgress() = 0;
    // Overall bar maximum n, its counter text empty.
    virtual void SetOverallMaximum(int n) = 0;
    // Overall bar one step on; the counter shows "position / maximum".
    virtual void StepOverallProgress() = 0;
    // File bar one step on, wrapping to 0 at 100; then pending events are
    // processed (the activity indicator while counting or loading).
    virtual void StepFileBar() = 0;
    // File bar to 0.
    virtual void ResetFileBar() = 0;
    // File-name line and counter text empty.
    virtual void ClearProgressLines() = 0;
    // The file-name line shows the path, shortened to fit one line.
    virtual void ShowFileName(const QString& path) = 0;
    // The stop button of the progress view.
    virtual void EnableStopButton(bool enabled) = 0;
    // Bytes of the file being copied so far, of its size: once before any
    // data moves (done 0), then after every chunk. The window follows each
    // copy by its percentage messages instead, so this is for views without
    // a window (the command line's progress bar).
    virtual void ShowCopyProgress(qint64 done, qint64 size) {
        Q_UNUSED(done);
        Q_UNUSED(size);
    }
};

inline constexpr int kProgressListMaxLines = 21;

// The progress list's rule: drop the oldest lines while more than 20 are held,
// then append.
inline void AppendProgressLine(QStringList& lines, const QString& text) {
    while (lines.size() > kProgressListMaxLines - 1)
        lines.removeFirst();
    lines.append(text);
}

} // namespace quorvel
