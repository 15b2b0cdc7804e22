#pragma once

#include "engine/ProgressView.h"

#include <QElapsedTimer>
#include <QList>
#include <QStringList>

namespace quorvel::test {

// A progress view that remembers what the engine showed.
class RecordingProgressView : public ProgressView {
public:
    void ShowProgressLine(const QString& text) override {
        AppendProgressLine(list, text);
        lines.append(text);
    }
    void SetStatusText(const QString& text) override {
        statusTexts.append(text);
        statusTimes.append(clock.nsecsElapsed());
    }
    void ResetOverallProgress() override { overall = 0; }
    void SetOverallMaximum(int n) override { maximum = n; }
    void StepOverallProgress() override { ++overall; }
    void StepFileBar() override { ++fileSteps; }
    void ResetFileBar() override {}
    void ClearProgressLines() override { fileName.clear(); }
    void ShowFileName(const QString& path) override { fileName = path; }
    void EnableStopButton(bool enabled) override { stopEnabled = enabled; }
    bool stopEnabled = true;

    QStringList lines; // every line shown
    QStringList list;  // what the on-screen list holds now
    QStringList statusTexts;
    QList<qint64> statusTimes; // when each status text was shown, ns on clock
    QElapsedTimer clock;       // started by whoever times the phases
    QString fileName;
    int overall = 0;
    int maximum = 0;
    int fileSteps = 0;
};

} // namespace quorvel::test
