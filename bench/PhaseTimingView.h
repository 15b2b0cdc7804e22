#pragma once

#include "engine/ProgressView.h"

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QStringList>

namespace quorvel::bench {

// A progress view that costs what a window's would cost without drawing: it
// keeps only the lines the on-screen list keeps, and notes when each status
// text was shown, which marks the phases of a pass.
class PhaseTimingView final : public ProgressView {
public:
    explicit PhaseTimingView(const QElapsedTimer& clock) : clock_(clock) {}

    void ShowProgressLine(const QString& text) override { AppendProgressLine(lines_, text); }
    void SetStatusText(const QString& text) override {
        statuses.append({text, double(clock_.nsecsElapsed()) / 1e9});
    }
    void ResetOverallProgress() override { overall_ = 0; }
    void SetOverallMaximum(int n) override { maximum_ = n; }
    void StepOverallProgress() override { ++overall_; }
    void StepFileBar() override { fileBar_ = (fileBar_ + 1) % 100; }
    void ResetFileBar() override { fileBar_ = 0; }
    void ClearProgressLines() override { fileName_.clear(); }
    void ShowFileName(const QString& path) override { fileName_ = path; }
    void EnableStopButton(bool) override {}

    // The seconds since the clock started at which a status text was first
    // shown; -1 when it never was.
    double FirstShown(const QString& text) const {
        for (const auto& status : statuses)
            if (status.first == text)
                return status.second;
        return -1;
    }
    int Overall() const { return overall_; }

    QList<QPair<QString, double>> statuses;

private:
    const QElapsedTimer& clock_;
    QStringList lines_;
    QString fileName_;
    int overall_ = 0;
    int maximum_ = 0;
    int fileBar_ = 0;
};

} // namespace quorvel::bench
