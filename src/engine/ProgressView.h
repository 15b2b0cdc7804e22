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
