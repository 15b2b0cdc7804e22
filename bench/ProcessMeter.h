#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace quorvel::bench {

// How one measured program run ended.
struct ProcessOutcome {
    bool started = false;
    int exitCode = -1;    // -1: killed by a signal or never run
    double seconds = 0;   // wall time from start to exit
    qint64 peakRssKb = 0; // the largest resident size of it or of any process it waited for
    bool Succeeded() const { return started && exitCode == 0; }
};

// Runs measured commands through bench_launch, a small program beside the
// benchmark: a process's peak RSS counts the memory of whoever started it up
// to its exec, which for the benchmark itself would be tens of megabytes.
class ProcessMeter {
public:
    // launcher: the bench_launch executable; reportFile: where it reports.
    ProcessMeter(const QString& launcher, const QString& reportFile);

    // Whether the launcher is there to run.
    bool Ready() const;
    QString Launcher() const { return launcher_; }

    // Runs command[0] (looked up in PATH) with the rest as its arguments and
    // the environment of this process plus the "NAME=value" entries of extra,
    // and waits for it. Its standard output goes to this process's standard
    // error, so the table on standard output stays clean.
    ProcessOutcome Run(const QStringList& command, const QStringList& extra = {}) const;

private:
    QString launcher_;
    QString reportFile_;
};

} // namespace quorvel::bench
