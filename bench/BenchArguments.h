#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace quorvel::bench {

// What this process is: the benchmark itself, or one of the child processes
// it starts so that each measurement has a peak RSS of its own.
enum class Role {
    Benchmark,
    HeadlessRun, // one backup task through the engine, no window
    WindowRun,   // one backup task started from the main window
    CatalogueOp, // one catalogue operation over an existing catalogue
    BulkFill,    // recorded files added to a catalogue in one transaction
};

struct BenchArguments {
    Role role = Role::Benchmark;
    bool help = false;
    QString error; // set when the arguments cannot be used

    // The benchmark.
    bool smoke = false;
    int rounds = 0;        // 0: the mode's own number
    QString resultsFile;   // where to write the results with the machine
    QStringList sets;      // "D1", "D2", "scale"; empty: all
    qint64 scaleFiles = 0; // 0: the mode's own number

    // A child: its program folder, data and result file.
    QString home;
    QString source;
    QString target;
    QString resultFile;
    QString op;
    qint64 start = 0; // the task's start, seconds since the epoch
    qint64 rows = 0;
    int tasks = 0;
};

BenchArguments ParseArguments(const QStringList& arguments);
QString UsageText();

} // namespace quorvel::bench
