/*
 * Drives the backup benchmark: it builds an ext4 loop volume, generates data sets on it, and times
 * cp, rsync, cat and the program's own runs. Each run is launched through meter_, so every process
 * has its own seconds and peak RSS. The program's backups and catalogue queries run as copies of
 * this executable started with --child; each writes its figures to a result file that RunChild
 * reads back. Every timing is preceded by a volume sync or an emptied target, and results collect
 * in report_ as Measurement rows and pass/fail checks. Run must go first: it sets volume_,
 * sources_, target_ and runtime_, which the other methods use.
 */
#include "BenchRunner.h"

#include "BulkFillChild.h"
#include "BulkIdentityCheck.h"
#include "MachineDescription.h"
#include "TestVolumes.h"
#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace quorvel::bench {

namespace {

// Uses English grouping whatever the machine's locale, so 1000000 becomes "1,000,000".
QString Grouped(qint64 value) {
    return QLocale(QLocale::English).toString(value);
}

// Decimal units: 1,500,000,000 bytes gives "1.50 GB", while anything under 10^9, such as
// 2,500,000, gives "2.5 MB".
QString SizeOnDisk(qint64 bytes) {
    if (bytes >= 1000000000)
        return QString::number(double(bytes) / 1e9, 'f', 2) + QStringLiteral(" GB");
    return QString::number(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
}

// Sizes are truncated to whole KiB, so 1024 to 262144 bytes reads "1 KiB–256 KiB (log-uniform)".
QString SizeRange(const DataSetShape& shape) {
    auto kib = [](qint64 bytes) { return QString::number(bytes / 1024) + QStringLiteral(" KiB"); };
    return kib(shape.minSize) + QStringLiteral("–") + kib(shape.maxSize) +
           (shape.logUniformSizes ? QStringLiteral(" (log-uniform)") : QString());
}

// The full run and the smoke run's sizes.
DataSetShape D1Shape(bool smoke) {
    return smoke ? DataSetShape{QStringLiteral("D1"), 300, 12, 4, 1024, 65536, true}
                 : DataSetShape{QStringLiteral("D1"), 20000, 400, 4, 1024, 262144, true};
}

DataSetShape D2Shape(bool smoke) {
    return smoke ? DataSetShape{QStringLiteral("D2"), 600, 10, 1, 1024, 4096, false}
                 : DataSetShape{QStringLiteral("D2"), 100000, 1000, 1, 1024, 4096, false};
}

// The scale source stays small, because the catalogue's size at scale comes from bulk rows rather
// than from this tree.
DataSetShape ScaleSourceShape(bool smoke) {
    return smoke ? DataSetShape{QStringLiteral("S"), 100, 4, 1, 1024, 4096, false}
                 : DataSetShape{QStringLiteral("S"), 1000, 10, 1, 1024, 4096, false};
}

// Set by SIGINT, SIGTERM or SIGHUP: the benchmark stops after the step under
// way, and unwinding unmounts the volume.
volatile std::sig_atomic_t interrupted = 0;

// Only sets the flag. The throw happens later in StopIfInterrupted, on the main flow, where
// unwinding can run destructors.
void OnInterrupt(int) {
    interrupted = 1;
}

// Called right after each child process or generation step, so an interrupt takes effect at the
// next step boundary and unwinds out of Run.
void StopIfInterrupted() {
    if (interrupted)
        throw std::runtime_error("interrupted; the test volume is unmounted");
}

// The daily shares, which the section text reports as 1 % touched and 0.5 % new.
constexpr double kTouchedShare = 0.01;
constexpr double kNewShare = 0.005;
// Without it glibc maps a fresh 128 KiB buffer for each file cp and cat read.
constexpr char kTunedMalloc[] = "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=4194304";
// Number of earlier tasks the bulk rows are spread over. It also gives the first bulk task's
// expected file count.
constexpr int kBulkTasks = 9;

} // namespace

// rounds_ takes --rounds when it is positive, otherwise 1 for a smoke run and 3 for a full run, so
// it is at least 1. The meter's launcher is looked for beside this executable.
BenchRunner::BenchRunner(const BenchArguments& arguments, const QString& executable)
    : arguments_(arguments), executable_(executable),
      // Three rounds: each row's fastest round is then less often one the
      // machine disturbed.
      rounds_(arguments.rounds > 0 ? arguments.rounds
              : arguments.smoke    ? 1
                                   : 3),
      meter_(QFileInfo(executable).absolutePath() + QStringLiteral("/bench_launch"),
             work_.filePath(QStringLiteral("launch.txt"))) {}

BenchRunner::~BenchRunner() = default;

int BenchRunner::Run() {
    QTextStream err(stderr);
    // Read before any work starts, so the machine description shows the load without the
    // benchmark's own.
    loadAtStart_ = LoadAverage();
    // Installed first, so a signal at any later step only sets the flag instead of ending the
    // process with the volume still mounted.
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    QString why;
    // Exit code 77 reports a skip, as the usage text says, rather than a failure. Missing tools
    // give the same code.
    if (!test::TestVolume::Available(test::TestVolume::Kind::Ext4, &why)) {
        err << "bench_backup: skipped: " << why << "\n";
        return 77;
    }
    for (const char* tool : {"cp", "rsync", "rm"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            err << "bench_backup: skipped: " << tool << " is not installed\n";
            return 77;
        }
    // A work folder that could not be made counts as a failure, not a skip.
    if (!work_.isValid()) {
        err << "bench_backup: no temporary folder\n";
        return 1;
    }
    // The window's own private folder, as a desktop session would give it.
    runtime_ = work_.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime_);
    // Owner-only access (0700) is what an XDG runtime directory must have. The window child gets
    // this path as XDG_RUNTIME_DIR.
    QFile::setPermissions(runtime_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!meter_.Ready()) {
        err << "bench_backup: " << meter_.Launcher() << " is missing: build bench_launch too\n";
        return 1;
    }

    // The bulk path must write exactly the engine's rows, or the catalogue at
    // scale measures something the program never reads.
    const QString identity = CompareBulkWithEngine(work_.filePath(QStringLiteral("identity")));
    report_.Check(identity.isEmpty(),
                  QStringLiteral("bulk-recorded rows are identical to the engine's: ") + identity);
    if (!identity.isEmpty()) {
        err << "bench_backup: " << identity << "\n";
        return 1;
    }

    const bool smoke = arguments_.smoke;
    // The smoke volume is far smaller than the full one.
    volume_ = test::TestVolume::Ext4(smoke ? 256 : 6144);
    if (!volume_) {
        err << "bench_backup: the ext4 test volume could not be made\n";
        return 1;
    }
    // Sources and target share one volume, so both sides of every copy go through the same device.
    sources_ = volume_->mountPoint() + QStringLiteral("/sources");
    target_ = volume_->mountPoint() + QStringLiteral("/target");
    QDir().mkpath(sources_);
    err << "bench_backup: ext4 volume at " << volume_->mountPoint() << ", " << rounds_
        << " round(s)\n";
    err.flush();

    // An empty --sets list means every part. Otherwise only the named parts run, always in the
    // order D1, D2, scale.
    auto wanted = [&](const QString& set) {
        return arguments_.sets.isEmpty() || arguments_.sets.contains(set);
    };
    // Each data set has its own generation seed and its own four target ratios for the program's
    // rows.
    if (wanted(QStringLiteral("D1")))
        MeasureDataSet(D1Shape(smoke), 0xD1, {0.8, 1.0, 0.5, 0});
    if (wanted(QStringLiteral("D2")))
        MeasureDataSet(D2Shape(smoke), 0xD2, {0.8, 1.0, 0.5, 0.8});
    if (wanted(QStringLiteral("scale")))
        MeasureCatalogueAtScale();

    // The tables are printed even when checks failed. Failures are listed on stderr afterwards and
    // only change the exit code.
    const QString tables = report_.Markdown();
    QTextStream(stdout) << tables << "\n";
    // The results file gets prose, the machine description and the same tables. If it can't be
    // opened or written, Run returns 1 before any failures are listed.
    if (!arguments_.resultsFile.isEmpty()) {
        QStringList text{QStringLiteral("# Benchmark results"), QString()};
        text << QStringLiteral(
                    "Written by `scripts/bench.sh` (`bench_backup --results …`). Each tool copies "
                    "into an emptied target folder on one ext4 volume on a loop device, with the "
                    "source trees on the same volume and a warm cache (the read checks excepted: "
                    "they start from a dropped page cache); the volume is synced before every "
                    "measurement. The program's runs each run in a child process "
                    "through the real engine, SQLCipher catalogue and copy; their program folder "
                    "(catalogue, logs) is on the machine's own disk. *seconds* is the fastest "
                    "round: for the program the task from start to end (for the window, the "
                    "button press to the window being idle again), for `cp` and `rsync` the "
                    "whole process. *peak RSS* is the largest resident size of the measuring "
                    "process (MB = 10^6 bytes); *files/s* counts the data set's files per second.")
             << QString() << QStringLiteral("## Machine") << QString();
        text << DescribeMachine(
            {{QStringLiteral("the test volume"), volume_->mountPoint()},
             {QStringLiteral("its image and the program folders"), work_.path()}},
            loadAtStart_);
        text << QString() << QStringLiteral("## Results") << QString() << tables;
        QFile file(arguments_.resultsFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text.join(QLatin1Char('\n')).toUtf8()) < 0) {
            err << "bench_backup: cannot write " << arguments_.resultsFile << "\n";
            return 1;
        }
    }
    for (const QString& failure : report_.Failures())
        err << "bench_backup: check failed: " << failure << "\n";
    return report_.Failures().isEmpty() ? 0 : 1;
}

// Runs rounds_ rounds over one generated set. Each round times plain cp, flushed cp and flushed
// rsync, then rsync's first, unchanged and daily runs. It then times the program's first,
// unchanged headless, unchanged window and daily backups into a fresh catalogue. After the rounds
// it adds the comparison rows, the best phase breakdowns, the catalogue size and the restore and
// check measurements.
void BenchRunner::MeasureDataSet(const DataSetShape& shape, quint64 seed, const Targets& targets) {
    QTextStream err(stderr);
    const QString source = sources_ + QLatin1Char('/') + shape.name;
    err << "bench_backup: generating " << shape.name << "\n";
    err.flush();
    DataSet set = DataSet::Generate(shape, source, seed);
    StopIfInterrupted();
    // The file count before any daily change. Every row's files/s uses it, even though the set
    // grows each round.
    const qint64 files = set.files();
    report_.AddSection(
        QStringLiteral("%1: %2 files of %3, %4, %5 folders%6")
            .arg(shape.name, Grouped(files), SizeRange(shape), SizeOnDisk(set.bytes()))
            .arg(shape.folders)
            .arg(shape.maxDepth > 1 ? QStringLiteral(" up to %1 levels deep").arg(shape.maxDepth)
                                    : QString()),
        QStringLiteral("*Tuned*: run with `%1` (without it `cp` maps 128 KiB per file). "
                       "*Daily*: before the run, 1 % of the files get a new last-write time and "
                       "0.5 % new files are written into the folders, so the set grows by about "
                       "1 % a round; *files/s* counts the files it started with.")
            .arg(QLatin1String(kTunedMalloc)));
    // copy is where cp and rsync put the set. mirror is where the program keeps its copy of the
    // same source, which the per-round check counts.
    const QString copy = target_ + QLatin1Char('/') + shape.name;
    const QString mirror = TargetFolder() + BackupDiskFolderOf(source) + shape.name;
    const QString daily = QStringLiteral("daily: 1 % changed, 0.5 % new");

    Measurement cp{QStringLiteral("`cp -a`, first copy")};
    Measurement cpFlushed{QStringLiteral("tuned `cp -a && sync -f`, first copy")};
    Measurement rsyncFirst{QStringLiteral("`rsync -a`, first copy")};
    Measurement rsyncFlushed{QStringLiteral("`rsync -a && sync -f`, first copy")};
    Measurement rsyncSame{QStringLiteral("`rsync -a`, no change")};
    Measurement rsyncDaily{QStringLiteral("`rsync -a`, ") + daily};
    Measurement first{QStringLiteral("program, first backup")};
    Measurement same{QStringLiteral("program, no change (headless)")};
    Measurement window{QStringLiteral("program, no change (main window, offscreen)")};
    Measurement changes{QStringLiteral("program, ") + daily};
    for (Measurement* m : {&cp, &cpFlushed, &rsyncFirst, &rsyncFlushed, &rsyncSame, &rsyncDaily,
                           &first, &same, &window, &changes})
        m->items = files;
    QList<PhaseTimes> firstPhases, samePhases, dailyPhases;
    // After the loop this holds the last round's program folder, whose catalogue the size, read
    // check and restore steps use. rounds_ is at least 1, so it is always set.
    QString home;
    // Flushes the copy to the disk after the tool, as the program's first
    // backup does before it ends.
    auto flushed = [&](const QString& tool) {
        // Paths reach the script as $1 and $2, so they need no quoting inside it. The second "sh"
        // fills $0.
        return QStringList{QStringLiteral("sh"),
                           QStringLiteral("-c"),
                           tool + QStringLiteral(" -a \"$1\" \"$2\" && sync -f \"$2\""),
                           QStringLiteral("sh"),
                           source,
                           TargetFolder()};
    };
    // The day's changes before a daily run: answers how many files changed
    // or are new.
    auto changeDay = [&](int round) {
        // Touch and AddFiles get seeds derived from the round. AddFiles also mixes in the current
        // file count, so the second call in a round, made after files were added, does not reuse
        // the first call's seed.
        const quint64 roundSeed = seed + quint64(round);
        const int touched = set.Touch(kTouchedShare, NextTouchTime(), roundSeed);
        return touched + set.AddFiles(kNewShare, NextTouchTime(), roundSeed ^ quint64(set.files()));
    };

    for (int round = 0; round < rounds_; ++round) {
        err << "bench_backup: " << shape.name << " round " << round + 1 << "\n";
        err.flush();
        // Every first copy starts from an empty, synced target, so earlier copies neither help nor
        // slow it.
        EmptyTarget();
        ProcessOutcome o =
            RunBaseline({QStringLiteral("cp"), QStringLiteral("-a"), source, TargetFolder()}, copy,
                        set.files(), shape.name + QStringLiteral(" cp -a"));
        if (o.Succeeded())
            cp.Add(o.seconds, o.peakRssKb);

        EmptyTarget();
        // Only this cp run gets the tuned malloc setting; the plain cp -a above runs without it.
        o = RunBaseline(flushed(QStringLiteral("cp")), copy, set.files(),
                        shape.name + QStringLiteral(" tuned cp -a && sync -f"),
                        {QLatin1String(kTunedMalloc)});
        if (o.Succeeded())
            cpFlushed.Add(o.seconds, o.peakRssKb);

        EmptyTarget();
        o = RunBaseline(flushed(QStringLiteral("rsync")), copy, set.files(),
                        shape.name + QStringLiteral(" rsync -a && sync -f"));
        if (o.Succeeded())
            rsyncFlushed.Add(o.seconds, o.peakRssKb);

        EmptyTarget();
        // The next three rsync runs share one target: the second finds nothing to do, and the
        // third copies only the changes made just before it.
        const QStringList rsync{QStringLiteral("rsync"), QStringLiteral("-a"), source,
                                TargetFolder()};
        o = RunBaseline(rsync, copy, set.files(), shape.name + QStringLiteral(" rsync -a first"));
        if (o.Succeeded())
            rsyncFirst.Add(o.seconds, o.peakRssKb);
        o = RunBaseline(rsync, copy, set.files(),
                        shape.name + QStringLiteral(" rsync -a no change"));
        if (o.Succeeded())
            rsyncSame.Add(o.seconds, o.peakRssKb);
        // The set changes here, before rsync's daily run, and again before the program's daily run
        // below, so it grows twice per round.
        changeDay(round);
        o = RunBaseline(rsync, copy, set.files(), shape.name + QStringLiteral(" rsync -a daily"));
        if (o.Succeeded())
            rsyncDaily.Add(o.seconds, o.peakRssKb);

        // The program: a new catalogue and an emptied target every round.
        EmptyTarget();
        // A new program folder each round, so every first backup starts from an empty catalogue.
        home = NewHome();
        ChildRun run = RunBackup(false, home, source, set.files(),
                                 shape.name + QStringLiteral(" first backup"));
        if (run.ok) {
            first.Add(run.result.Number(QStringLiteral("seconds")), run.process.peakRssKb);
            firstPhases.append(PhasesOf(shape.name + QStringLiteral(", first backup"), run.result));
        }
        // copied = 0: an unchanged run must report no copies.
        run = RunBackup(false, home, source, 0, shape.name + QStringLiteral(" no change"));
        if (run.ok) {
            same.Add(run.result.Number(QStringLiteral("seconds")), run.process.peakRssKb);
            samePhases.append(PhasesOf(shape.name + QStringLiteral(", no change"), run.result));
        }
        // Reuses the same catalogue and target, and again expects no copies.
        run = RunBackup(true, home, source, 0, shape.name + QStringLiteral(" no change, window"));
        if (run.ok)
            window.Add(run.result.Number(QStringLiteral("seconds")), run.process.peakRssKb);
        // The program's daily run must copy exactly the touched plus new files that changeDay
        // reports.
        const int changed = changeDay(round);
        run = RunBackup(false, home, source, changed, shape.name + QStringLiteral(" ") + daily);
        if (run.ok) {
            changes.Add(run.result.Number(QStringLiteral("seconds")), run.process.peakRssKb);
            dailyPhases.append(PhasesOf(shape.name + QStringLiteral(", ") + daily, run.result));
        }
        // Checked after the daily run, so the mirror must already hold the set's grown file count.
        report_.Check(CountFilesBelow(mirror) == set.files(),
                      shape.name + QStringLiteral(": the program's mirror holds every file"));
    }

    // A first backup ends with its copies on the disk: its peer is the faster
    // of the two flushed copies, and plain rsync besides.
    const bool cpFaster = cpFlushed.Best() >= 0 &&
                          (rsyncFlushed.Best() < 0 || cpFlushed.Best() < rsyncFlushed.Best());
    // A negative Best() counts as no result. cp is chosen only if it has a result and rsync has
    // none or is slower. For example, cp at 2.0 s against rsync at 2.4 s picks cp, and cp with no
    // result picks rsync.
    const Measurement& faster = cpFaster ? cpFlushed : rsyncFlushed;
    first.CompareWith(faster, QStringLiteral("faster: ") + faster.name);
    first.targetRatio = targets.firstRatio;
    // A copy keeps first's rounds, so the same timings are reported again, this time against plain
    // rsync and with their own target.
    Measurement firstPlain = first;
    firstPlain.name = QStringLiteral("program, first backup (against plain `rsync -a`)");
    firstPlain.CompareWith(rsyncFirst);
    firstPlain.targetRatio = targets.firstPlainRatio;
    same.CompareWith(rsyncSame);
    window.CompareWith(rsyncSame);
    same.targetRatio = window.targetRatio = targets.unchangedRatio;
    changes.CompareWith(rsyncDaily);
    changes.targetRatio = targets.dailyRatio;
    // Rows enter the report in this fixed order, baselines first.
    for (const Measurement& m : {cp, cpFlushed, rsyncFirst, rsyncFlushed, rsyncSame, rsyncDaily,
                                 first, firstPlain, same, window, changes})
        report_.Add(m);
    // For each kind of run, only the round with the smallest total is broken down. A kind with no
    // successful round is left out.
    for (const QList<PhaseTimes>* phases : {&firstPhases, &samePhases, &dailyPhases}) {
        if (phases->isEmpty())
            continue;
        const PhaseTimes* best = &phases->first();
        for (const PhaseTimes& p : *phases)
            if (p.total < best->total)
                best = &p;
        report_.AddPhases(*best);
    }
    // The catalogue and the mirror now hold the set with every added file.
    const qint64 recorded = set.files();
    // recorded includes every file the daily changes added, since the catalogue and mirror hold
    // them all.
    report_.AddCatalogueSize({shape.name + QStringLiteral(" catalogue"), recorded,
                              QFileInfo(home + QStringLiteral("/qvdb.mdb")).size(), 0});
    // Only D1 gets the cold-cache read check and passes verify = true to the restore step. Only D2
    // measures the restore tree here, with a 1.5 s fill target.
    if (shape.name == QLatin1String("D1"))
        MeasureReadCheck(home, mirror, recorded);
    MeasureRestoreAndVerify(home, mirror, shape.name, recorded, shape.name == QLatin1String("D1"));
    if (shape.name == QLatin1String("D2"))
        MeasureRestoreTree(home, recorded, rounds_, 1.5);

    // The next data set starts on an empty target with room to spare.
    EmptyTarget();
}

// Builds a catalogue much larger than the data on disk: first a real backup of the small source,
// then rows added by the bulk child. It times no-change runs before and after the bulk fill, then
// the listed catalogue queries and the restore tree.
void BenchRunner::MeasureCatalogueAtScale() {
    QTextStream err(stderr);
    const bool smoke = arguments_.smoke;
    // --scale-files wins when it is positive; otherwise the count is 5,000 for smoke and 1,000,000
    // for a full run.
    const qint64 recorded = arguments_.scaleFiles > 0 ? arguments_.scaleFiles
                            : smoke                   ? 5000
                                                      : 1000000;
    const DataSetShape shape = ScaleSourceShape(smoke);
    const QString source = sources_ + QLatin1Char('/') + shape.name;
    err << "bench_backup: catalogue at scale (" << recorded << " recorded files)\n";
    err.flush();
    const DataSet set = DataSet::Generate(shape, source, 0x5CA1E);
    const qint64 files = set.files();
    // The bulk child supplies the rest of the recorded total. With 1,000,000 recorded and, say,
    // 1,000 source files, it adds 999,000 rows.
    const qint64 bulkRows = recorded - files;
    report_.AddSection(
        QStringLiteral("Catalogue at scale: %1 recorded files on one disk").arg(Grouped(recorded)),
        QStringLiteral("A real first backup of %1 files, then %2 more recorded files in %3 "
                       "earlier tasks added in bulk with the engine's row formats. The no-change "
                       "runs back up the %1 files; the other rows are measured on their own.")
            .arg(Grouped(files), Grouped(bulkRows))
            .arg(kBulkTasks));

    EmptyTarget();
    const QString home = NewHome();
    // Not timed; it only fills the catalogue. Its task start, left in lastStart_ by NextStart, is
    // kept for the run summary query.
    ChildRun run = RunBackup(false, home, source, files, QStringLiteral("scale first backup"));
    const qint64 firstStart = lastStart_;

    Measurement small{
        QStringLiteral("no-change run of %1 files, catalogue of %1 files").arg(Grouped(files))};
    small.items = files;
    // Runs before the bulk fill, so these rounds are the small-catalogue baseline the large rows
    // are compared with.
    for (int round = 0; round < rounds_; ++round) {
        run = RunBackup(false, home, source, 0, QStringLiteral("scale no change, small catalogue"));
        if (run.ok)
            small.Add(run.result.Number(QStringLiteral("seconds")), run.process.peakRssKb);
    }

    Measurement bulk{
        QStringLiteral("bulk recording of %1 files (one transaction)").arg(Grouped(bulkRows))};
    bulk.items = bulkRows;
    // One child adds every bulk row, and the check requires its reported row count to equal
    // bulkRows exactly.
    run =
        RunChild(QStringLiteral("bulk"), {QStringLiteral("--home"), home, QStringLiteral("--rows"),
                                          QString::number(bulkRows), QStringLiteral("--tasks"),
                                          QString::number(kBulkTasks)});
    report_.Check(run.ok && run.result.Integer(QStringLiteral("rows")) == bulkRows,
                  QStringLiteral("the bulk recording wrote every row"));
    if (run.ok)
        bulk.Add(run.result.Number(QStringLiteral("seconds")), run.process.peakRssKb);
    bulk.note = QStringLiteral("(setup)");

    // The same source and the same no-change runs, now over the full recorded count. The row is
    // compared with the small-catalogue one and has a 300 MB peak RSS target.
    Measurement large{QStringLiteral("no-change run of %1 files, catalogue of %2 files")
                          .arg(Grouped(files), Grouped(recorded))};
    large.items = files;
    large.targetRssMb = 300;
    QList<PhaseTimes> phases;
    for (int round = 0; round < rounds_; ++round) {
        run = RunBackup(false, home, source, 0, QStringLiteral("scale no change, large catalogue"));
        if (run.ok) {
            large.Add(run.result.Number(QStringLiteral("seconds")), run.process.peakRssKb);
            phases.append(PhasesOf(
                QStringLiteral("no change, %1 recorded files").arg(Grouped(recorded)), run.result));
        }
    }
    large.CompareWith(small, QStringLiteral("the same over the small catalogue"));

    // One query to time: the task start it asks about (0 when none), the count its result must
    // report, and its seconds target.
    struct Op {
        CatalogueOp op;
        QString name;
        qint64 start;
        qint64 expected; // -1: any
        double target;
    };
    // The first bulk task's start time, which the second run summary asks about.
    const qint64 bulkStart = BulkTaskStart(0).toSecsSinceEpoch();
    // The rounded-up share of bulk rows per task, the count expected from the first bulk task's
    // summary. For example, 999,000 rows over 9 tasks gives 111,000, and 10 rows over 9 tasks
    // gives 2.
    const qint64 firstTask = bulkRows / kBulkTasks + (bulkRows % kBulkTasks > 0 ? 1 : 0);
    const QList<Op> ops{
        {CatalogueOp::LoadTimes, QStringLiteral("recorded times loaded"), 0, recorded, 1.5},
        {CatalogueOp::DiskStatistics, QStringLiteral("disk statistics"), 0, recorded, 3},
        {CatalogueOp::RunSummary,
         QStringLiteral("run summary of a task of %1 files").arg(Grouped(files)), firstStart, files,
         0},
        {CatalogueOp::RunSummary,
         QStringLiteral("run summary of a task of %1 files").arg(Grouped(firstTask)), bulkStart,
         firstTask, 0},
    };
    QList<Measurement> measured;
    for (const Op& op : ops) {
        Measurement m{op.name};
        m.items = recorded;
        m.targetSeconds = op.target;
        for (int round = 0; round < rounds_; ++round) {
            // Every round is also a check: the query must succeed and, unless expected is
            // negative, report exactly the expected count.
            run = RunCatalogueOp(op.op, home, op.start);
            const qint64 count = run.result.Integer(QStringLiteral("count"));
            report_.Check(run.ok && (op.expected < 0 || count == op.expected),
                          QStringLiteral("catalogue at scale, %1: %2 files, expected %3")
                              .arg(op.name)
                              .arg(count)
                              .arg(op.expected));
            if (run.ok)
                m.Add(run.result.Number(QStringLiteral("seconds")), run.process.peakRssKb);
        }
        measured.append(m);
    }
    report_.Add(small);
    report_.Add(bulk);
    report_.Add(large);
    for (const Measurement& m : measured)
        report_.Add(m);
    // The restore tree rows follow the query rows and have no fill target (0).
    MeasureRestoreTree(home, recorded, rounds_, 0);
    if (!phases.isEmpty()) {
        const PhaseTimes* best = &phases.first();
        for (const PhaseTimes& p : phases)
            if (p.total < best->total)
                best = &p;
        report_.AddPhases(*best);
    }
    report_.AddCatalogueSize({QStringLiteral("catalogue at scale"), recorded,
                              QFileInfo(home + QStringLiteral("/qvdb.mdb")).size(), 150});
    // Leaves the target empty for whatever runs next.
    EmptyTarget();
}

// Times three restore-tree catalogue queries, repeats times each. Every round checks that each
// query returns rows; only the filled tree has a seconds target.
void BenchRunner::MeasureRestoreTree(const QString& home, qint64 files, int repeats,
                                     double fillTarget) {
    const QString of = QStringLiteral("%1 files").arg(Grouped(files));
    Measurement folders{QStringLiteral("restore tree, folder query, ") + of};
    Measurement names{QStringLiteral("restore tree, file query, ") + of};
    Measurement fill{QStringLiteral("restore tree filled, ") + of};
    folders.items = names.items = fill.items = files;
    fill.targetSeconds = fillTarget;
    for (int round = 0; round < repeats; ++round) {
        ChildRun run = RunCatalogueOp(CatalogueOp::TreeFolders, home);
        report_.Check(run.ok && run.result.Integer(QStringLiteral("count")) > 0,
                      QStringLiteral("restore tree folder query over ") + of);
        if (run.ok)
            folders.Add(run.result.Number(QStringLiteral("seconds")), run.process.peakRssKb);
        run = RunCatalogueOp(CatalogueOp::TreeFiles, home);
        // A row for every file, and one for each older copy a touched run
        // kept in the versions folders.
        report_.Check(run.ok && run.result.Integer(QStringLiteral("count")) >= files,
                      QStringLiteral("restore tree file query over %1: %2 rows")
                          .arg(of)
                          .arg(run.result.Integer(QStringLiteral("count"))));
        if (run.ok)
            names.Add(run.result.Number(QStringLiteral("seconds")), run.process.peakRssKb);
        run = RunCatalogueOp(CatalogueOp::TreeFill, home);
        report_.Check(run.ok && run.result.Integer(QStringLiteral("count")) > 0,
                      QStringLiteral("restore tree filled over ") + of);
        if (run.ok)
            fill.Add(run.result.Number(QStringLiteral("seconds")), run.process.peakRssKb);
    }
    report_.Add(folders);
    report_.Add(names);
    report_.Add(fill);
}

// Starts this same executable with --child, the role, the given arguments and --result. It runs
// through meter_ so seconds and peak RSS are taken, then reads back the figures the child wrote.
BenchRunner::ChildRun BenchRunner::RunChild(const QString& role, const QStringList& arguments,
                                            const QStringList& environment) {
    const QString resultFile = work_.filePath(QStringLiteral("result.txt"));
    // Removed first, so a child that writes nothing can't have the previous child's figures read
    // as its own.
    QFile::remove(resultFile);
    QStringList command{executable_, QStringLiteral("--child"), role};
    command << arguments << QStringLiteral("--result") << resultFile;
    ChildRun run;
    run.process = meter_.Run(command, environment);
    // Checked before reading the result, so an interrupt stops the benchmark even when this child
    // finished.
    StopIfInterrupted();
    run.result = ChildResult::Read(resultFile);
    // A child counts as run only if it exited successfully and wrote either a seconds figure or an
    // unmeasured marker. Otherwise a failed check is recorded with its role, arguments and exit
    // code.
    run.ok = run.process.Succeeded() && (run.result.Has(QStringLiteral("seconds")) ||
                                         run.result.Has(QStringLiteral("unmeasured")));
    if (!run.ok)
        report_.Check(false, QStringLiteral("child %1 %2 ended with exit code %3")
                                 .arg(role, arguments.join(QLatin1Char(' ')))
                                 .arg(run.process.exitCode));
    return run;
}

// copied is the exact number of copies the run must report: the set's count for a first backup, 0
// for an unchanged one, and changeDay's count for a daily one.
BenchRunner::ChildRun BenchRunner::RunBackup(bool window, const QString& home,
                                             const QString& source, qint64 copied,
                                             const QString& what) {
    // Earlier steps' dirty data is written out first, so it is not flushed inside the timed run.
    SyncVolume();
    // The window child draws offscreen and gets the owner-only runtime folder made in Run. Each
    // backup gets a start from NextStart in a second of its own.
    ChildRun run = RunChild(window ? QStringLiteral("window") : QStringLiteral("headless"),
                            {QStringLiteral("--home"), home, QStringLiteral("--source"), source,
                             QStringLiteral("--target"), TargetFolder(), QStringLiteral("--start"),
                             QString::number(NextStart())},
                            window ? QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                                                 QStringLiteral("XDG_RUNTIME_DIR=") + runtime_}
                                   : QStringList{});
    // A failed child already recorded its failure in RunChild, so no second check is added.
    if (!run.ok)
        return run;
    const QString error = run.result.Text(QStringLiteral("error"));
    const qint64 count = run.result.Integer(QStringLiteral("copied"));
    // Passes only with no error, the exact expected copy count and zero prompts. The message shows
    // the counts either way.
    report_.Check(error.isEmpty() && count == copied &&
                      run.result.Integer(QStringLiteral("prompts")) == 0,
                  QStringLiteral("%1: copied %2 files (expected %3)%4")
                      .arg(what)
                      .arg(count)
                      .arg(copied)
                      .arg(error.isEmpty() ? QString() : QStringLiteral(", error: ") + error));
    return run;
}

BenchRunner::ChildRun BenchRunner::RunCatalogueOp(CatalogueOp op, const QString& home,
                                                  qint64 start) {
    return RunChild(QStringLiteral("catalogue"),
                    {QStringLiteral("--home"), home, QStringLiteral("--op"), CatalogueOpName(op),
                     QStringLiteral("--start"), QString::number(start)});
}

// Compiled only when QUORVEL_CLI names the command-line program; without it the method does
// nothing. It times that program's verify --read against cat of every file in the mirror, each
// from a cold cache.
void BenchRunner::MeasureReadCheck(const QString& home, const QString& mirror, qint64 files) {
#ifdef QUORVEL_CLI
    Measurement cat{QStringLiteral("tuned `cat` of every copy (cold cache)")};
    Measurement check{QStringLiteral("program, verify --read (digest of every copy, cold cache)")};
    cat.items = check.items = files;
    // find hands files to cat in batches, and the output is discarded, so only the reading is
    // timed.
    const QStringList catAll{QStringLiteral("sh"), QStringLiteral("-c"),
                             QStringLiteral("find \"$1\" -type f -exec cat {} + >/dev/null"),
                             QStringLiteral("sh"), mirror};
    // Both read every copy from the disk: the page cache is dropped before
    // each of them.
    auto cold = [&] {
        report_.Check(DropCaches(),
                      QStringLiteral("the page cache was dropped before a read check run"));
    };
    for (int round = 0; round < rounds_; ++round) {
        cold();
        // The program finds its catalogue through QUORVEL_HOME, here the data set's last program
        // folder.
        ProcessOutcome o = meter_.Run({QStringLiteral(QUORVEL_CLI), QStringLiteral("verify"),
                                       QStringLiteral("--read"), QStringLiteral("--progress=none")},
                                      {QStringLiteral("QUORVEL_HOME=") + home});
        StopIfInterrupted();
        report_.Check(o.Succeeded(), QStringLiteral("verify --read found every copy intact"));
        if (o.Succeeded())
            check.Add(o.seconds, o.peakRssKb);
        cold();
        o = meter_.Run(catAll, {QLatin1String(kTunedMalloc)});
        StopIfInterrupted();
        if (o.Succeeded())
            cat.Add(o.seconds, o.peakRssKb);
    }
    // verify --read is measured against cat and held to a 1.1 ratio.
    check.CompareWith(cat);
    check.targetRatio = 1.1;
    report_.Add(cat);
    report_.Add(check);
#else
    Q_UNUSED(home);
    Q_UNUSED(mirror);
    Q_UNUSED(files);
#endif
}

// Each round copies the mirror back with rsync and a flush. When verify is set, it then times
// rsync -an and the program's verify over those copies. Finally it times the program's restore of
// everything into the emptied folder, checking file counts after both copies.
void BenchRunner::MeasureRestoreAndVerify(const QString& home, const QString& mirror,
                                          const QString& name, qint64 files, bool verify) {
#ifdef QUORVEL_CLI
    const QString restored = volume_->mountPoint() + QStringLiteral("/restored");
    const QString byRsync = restored + QStringLiteral("/rsync");
    Measurement rsyncBack{QStringLiteral("`rsync -a && sync -f`, every copy back")};
    Measurement restore{QStringLiteral("program, restore everything `--to` (flushed)")};
    Measurement rsyncCompare{QStringLiteral("`rsync -an` over the copies")};
    Measurement check{QStringLiteral("program, verify")};
    for (Measurement* m : {&rsyncBack, &restore, &rsyncCompare, &check})
        m->items = files;
    const QStringList cli{QStringLiteral(QUORVEL_CLI)};
    const QStringList environment{QStringLiteral("QUORVEL_HOME=") + home};
    // Clears the restore folder and syncs, so each copy-back starts from nothing and the removal's
    // writes are not timed.
    auto emptied = [&] {
        test::Run(QStringLiteral("rm"), {QStringLiteral("-rf"), restored});
        QDir().mkpath(restored);
        SyncVolume();
    };
    for (int round = 0; round < rounds_; ++round) {
        emptied();
        ProcessOutcome o = meter_.Run({QStringLiteral("sh"), QStringLiteral("-c"),
                                       QStringLiteral("rsync -a \"$1/\" \"$2/\" && sync -f \"$2\""),
                                       QStringLiteral("sh"), mirror, byRsync});
        StopIfInterrupted();
        report_.Check(o.Succeeded() && CountFilesBelow(byRsync) == files,
                      name + QStringLiteral(": rsync copied every copy back"));
        if (o.Succeeded())
            rsyncBack.Add(o.seconds, o.peakRssKb);
        if (verify) {
            SyncVolume();
            // A dry run over the tree rsync has just filled, so it compares without copying. It is
            // the peer the program's verify is measured against.
            o = meter_.Run({QStringLiteral("rsync"), QStringLiteral("-an"),
                            mirror + QLatin1Char('/'), byRsync + QLatin1Char('/')});
            StopIfInterrupted();
            if (o.Succeeded())
                rsyncCompare.Add(o.seconds, o.peakRssKb);
            SyncVolume();
            o = meter_.Run(
                cli + QStringList{QStringLiteral("verify"), QStringLiteral("--progress=none")},
                environment);
            StopIfInterrupted();
            report_.Check(o.Succeeded(), name + QStringLiteral(": verify found every copy"));
            if (o.Succeeded())
                check.Add(o.seconds, o.peakRssKb);
        }
        emptied();
        // byRsync lies under restored, so emptied() above removes rsync's copy before the program
        // restores into the same folder.
        o = meter_.Run(cli + QStringList{QStringLiteral("restore"), QStringLiteral("--to"),
                                         restored, QStringLiteral("--progress=none"),
                                         QStringLiteral("--quiet")},
                       environment);
        StopIfInterrupted();
        report_.Check(o.Succeeded() && CountFilesBelow(restored) == files,
                      name + QStringLiteral(": the program restored every file"));
        if (o.Succeeded())
            restore.Add(o.seconds, o.peakRssKb);
    }
    // Removes the last restore so it takes no room from the next data set.
    emptied();
    // Restore is held to rsync's time (ratio 1.0) and a 60 MB peak RSS. verify's 1.2 ratio matters
    // only when its rows are added.
    restore.CompareWith(rsyncBack);
    restore.targetRatio = 1.0;
    restore.targetRssMb = 60;
    check.targetRatio = 1.2;
    report_.Add(rsyncBack);
    report_.Add(restore);
    if (verify) {
        check.CompareWith(rsyncCompare);
        report_.Add(rsyncCompare);
        report_.Add(check);
    }
#else
    Q_UNUSED(home);
    Q_UNUSED(mirror);
    Q_UNUSED(name);
    Q_UNUSED(files);
    Q_UNUSED(verify);
#endif
}

// Syncs, times the command through meter_, then checks that copy holds exactly files files. The
// outcome is returned even when the check fails, and callers add its time only when the process
// succeeded.
ProcessOutcome BenchRunner::RunBaseline(const QStringList& command, const QString& copy,
                                        qint64 files, const QString& what,
                                        const QStringList& environment) {
    SyncVolume();
    const ProcessOutcome outcome = meter_.Run(command, environment);
    StopIfInterrupted();
    report_.Check(outcome.Succeeded() && CountFilesBelow(copy) == files,
                  what + QStringLiteral(" copied every file"));
    return outcome;
}

PhaseTimes BenchRunner::PhasesOf(const QString& name, const ChildResult& result) const {
    PhaseTimes phases;
    phases.run = name;
    phases.total = result.Number(QStringLiteral("seconds"));
    phases.waits = result.Number(QStringLiteral("waits"));
    const QStringList marks{QStringLiteral("count"), QStringLiteral("load"), QStringLiteral("walk"),
                            QStringLiteral("statistics"), QStringLiteral("end")};
    // at holds 0, the five cumulative marks, then the total, and each duration is the gap to the
    // next entry. For example, marks 0.2, 0.5, -1, 3.0 and 3.1 with a total of 3.3 give durations
    // of 0.2, 0.3, 0, 2.5, 0.1 and 0.2 s.
    QList<double> at{0};
    for (const QString& mark : marks)
        at.append(result.Number(QStringLiteral("phase.") + mark));
    at.append(phases.total);
    // A phase that never began (a mark of -1) takes no time.
    for (int i = 1; i < at.size(); ++i)
        if (at[i] < 0)
            at[i] = at[i - 1];
    // Six slots for seven entries: start is the time up to the count mark, and each named phase
    // runs from its own mark to the next.
    double* slots[] = {&phases.start, &phases.count,      &phases.load,
                       &phases.walk,  &phases.statistics, &phases.end};
    for (int i = 0; i < 6; ++i)
        *slots[i] = at[i + 1] - at[i];
    return phases;
}

// The counter gives each folder a new name within the run, and any leftover folder of that name is
// removed first.
QString BenchRunner::NewHome() {
    const QString home = work_.filePath(QStringLiteral("program%1").arg(++homes_));
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    return home;
}

// Removes the target with rm -rf in a child process, recreates it and syncs, so the deletion's
// writes finish before the next timing.
void BenchRunner::EmptyTarget() {
    test::Run(QStringLiteral("rm"), {QStringLiteral("-rf"), target_});
    QDir().mkpath(target_);
    SyncVolume();
}

// syncfs on the mount point flushes only the test volume's filesystem. If the open fails, nothing
// is flushed and nothing is reported.
void BenchRunner::SyncVolume() {
    const int fd =
        ::open(volume_->mountPoint().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// sync writes dirty pages first so they can be dropped too, and writing "3" frees the page cache
// plus the dentry and inode caches. Returns false when the file can't be opened (for example
// without root), the write is short, or close fails.
bool BenchRunner::DropCaches() {
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool dropped = ::write(fd, "3", 1) == 1;
    return ::close(fd) == 0 && dropped;
}

// Two calls within the second 1000 return 1000 and 1001. lastStart_ also lets the scale run pick
// up its first task's start.
qint64 BenchRunner::NextStart() {
    // Every task starts in a second of its own: the start identifies it.
    lastStart_ = qMax(QDateTime::currentSecsSinceEpoch(), lastStart_ + 1);
    return lastStart_;
}

// Each call gets a time later than the last one, even within one second, so every day's touches
// carry a newer modification time than the previous day's.
std::time_t BenchRunner::NextTouchTime() {
    lastTouch_ = qMax<std::time_t>(std::time(nullptr), lastTouch_ + 1);
    return lastTouch_;
}

} // namespace quorvel::bench
