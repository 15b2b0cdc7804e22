#pragma once

#include "BenchArguments.h"
#include "CatalogueOpChild.h"
#include "ChildResult.h"
#include "DataSet.h"
#include "ProcessMeter.h"
#include "ResultsReport.h"

#include <QTemporaryDir>

#include <ctime>
#include <memory>

namespace quorvel::test {
class TestVolume;
}

namespace quorvel::bench {

// The benchmark: makes the loop volume, generates the data sets on it, runs
// the baselines and the program's runs (each in a child process of its own),
// checks what every run did and reports the tables.
class BenchRunner {
public:
    BenchRunner(const BenchArguments& arguments, const QString& executable);
    ~BenchRunner();
    BenchRunner(const BenchRunner&) = delete;
    BenchRunner& operator=(const BenchRunner&) = delete;

    // Prints the tables on standard output and writes the results file when
    // one was asked for. Answers the exit code: 0, 1 when a check failed or
    // a step could not run, 77 when this machine cannot run the benchmark.
    int Run();

private:
    struct ChildRun {
        ProcessOutcome process;
        ChildResult result;
        bool ok = false;
    };
    // What one data set is held to: ratios of the program's best time to
    // its peer's, 0 where there is no target.
    struct Targets {
        double firstRatio = 0;      // against the faster flushed first copy
        double firstPlainRatio = 0; // against plain rsync's first copy
        double unchangedRatio = 0;  // headless and window, against rsync
        double dailyRatio = 0;      // against rsync over the same changes
    };

    void MeasureDataSet(const DataSetShape& shape, quint64 seed, const Targets& targets);
    void MeasureCatalogueAtScale();
    // quorvel-cli verify --read of the copies in mirror, recorded in the
    // catalogue in home, against cat of the same files, both from a cold
    // page cache.
    void MeasureReadCheck(const QString& home, const QString& mirror, qint64 files);
    // quorvel-cli restore of every file --to a folder on the volume against
    // rsync and a flush of the same copies; with verify, quorvel-cli verify
    // against rsync -an over the copies.
    void MeasureRestoreAndVerify(const QString& home, const QString& mirror, const QString& name,
                                 qint64 files, bool verify);
    // The restore tree's queries (and, once it can be, its fill) over the
    // catalogue in home, which records files.
    void MeasureRestoreTree(const QString& home, qint64 files, int repeats, double fillTarget);

    ChildRun RunChild(const QString& role, const QStringList& arguments,
                      const QStringList& environment = {});
    // One backup task of source into the target folder, headless or from the
    // main window, checked to have copied the expected number of files.
    ChildRun RunBackup(bool window, const QString& home, const QString& source, qint64 copied,
                       const QString& what);
    ChildRun RunCatalogueOp(CatalogueOp op, const QString& home, qint64 start = 0);
    ProcessOutcome RunBaseline(const QStringList& command, const QString& copy, qint64 files,
                               const QString& what, const QStringList& environment = {});
    PhaseTimes PhasesOf(const QString& run, const ChildResult& result) const;

    QString NewHome();
    void EmptyTarget();
    void SyncVolume();
    // Syncs and drops the machine's page cache (root only); false when it
    // could not.
    bool DropCaches();
    qint64 NextStart();
    std::time_t NextTouchTime();
    QString TargetFolder() const { return target_ + QLatin1Char('/'); }

    BenchArguments arguments_;
    QString executable_;
    int rounds_ = 1;
    QTemporaryDir work_; // program folders and child results, on the machine's own disk
    ProcessMeter meter_;
    std::unique_ptr<test::TestVolume> volume_;
    QString runtime_;
    QString loadAtStart_;
    QString sources_;
    QString target_;
    ResultsReport report_;
    qint64 lastStart_ = 0;
    std::time_t lastTouch_ = 0;
    int homes_ = 0;
};

} // namespace quorvel::bench
