// Times a backup over many recorded files that each have ten versions: a
// run with nothing changed, then one with 1 % of the files changed (their
// older copies moved into the versions folders). Runs on a loop-mounted
// ext4 volume (root). The number of files is QUORVEL_BENCH_VERSION_FILES
// (2,000 by default).
#include "BackupBench.h"
#include "CatalogueRows.h"
#include "TestVolumes.h"
#include "engine/TextForms.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <exception>

#include <unistd.h>

using namespace quorvel;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int files = qEnvironmentVariableIntValue("QUORVEL_BENCH_VERSION_FILES") > 0
                          ? qEnvironmentVariableIntValue("QUORVEL_BENCH_VERSION_FILES")
                          : 2000;
    QTextStream out(stdout);
    auto volume = test::TestVolume::Ext4(qMax(64, files / 40));
    if (!volume) {
        out << "no ext4 volume could be mounted (root is needed)\n";
        return 77;
    }
    test::BackupBench bench;
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        paths.append(bench.source + QStringLiteral("/d%1/f%2.dat").arg(i % 50).arg(i));
        test::WriteFile(paths.last(), 1000, char(i));
    }
    const QString target = volume->mountPoint() + QStringLiteral("/backup/");
    bench.Target(target);
    bench.Run(-3600);

    // Nine older tasks each recorded every file once more: ten versions a file.
    const test::CatalogueRows rows;
    const QString vol = SerialText(volume->serial());
    for (int k = 1; k <= 9; ++k) {
        const int task = 100 + k;
        const QString time = QDateTime::currentDateTime().addDays(-k).toString(
            QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        rows.Exec(
            QStringLiteral("INSERT INTO TaskLog(TaskNumber,BackupTime,DiskVol,SourDir,DestDir) "
                           "VALUES(%1,'%2','%3','%4','%5')")
                .arg(task)
                .arg(time, vol, bench.source, target));
        rows.Exec(QStringLiteral("INSERT INTO BackupLog(TaskNumber,FileName,RelativePath,FileSize,"
                                 "FileTime) SELECT %1,FileName,RelativePath,FileSize,FileTime "
                                 "FROM BackupLog WHERE TaskNumber=1")
                      .arg(task));
        // Each copy with its exact time and digest, as the program records them.
        rows.Exec(QStringLiteral("INSERT INTO CopyDetail(BackupID,FileTimeNs,Digest) SELECT ID, "
                                 "0, randomblob(16) FROM BackupLog WHERE TaskNumber=%1")
                      .arg(task));
    }

    // Each status text the run shows starts a phase: its seconds are printed.
    const auto phases = [&bench, &out](const char* run) {
        const auto& view = bench.view;
        out << run << ": [start] "
            << QString::number(view.statusTimes.isEmpty() ? 0.0 : double(view.statusTimes[0]) / 1e9,
                               'f', 3);
        for (qsizetype i = 0; i < view.statusTexts.size(); ++i) {
            const qint64 end = i + 1 < view.statusTimes.size() ? view.statusTimes[i + 1]
                                                               : view.clock.nsecsElapsed();
            out << " [" << view.statusTexts[i] << "] "
                << QString::number(double(end - view.statusTimes[i]) / 1e9, 'f', 3);
        }
        out << "\n";
    };
    // A program that moved those versions aside marked their rows as older
    // copies (where the catalogue knows them).
    try {
        rows.Exec(QStringLiteral("INSERT INTO OlderCopy(BackupID) SELECT ID FROM BackupLog "
                                 "WHERE TaskNumber > 100"));
    } catch (const std::exception&) {
        out << "(the catalogue has no table of older copies)\n";
    }
    // A call that fails harmlessly marks where a measured run starts and
    // ends, for counting its system calls under strace.
    const auto mark = [](const char* name) { (void)::access(name, F_OK); };
    QElapsedTimer timer;
    bench.view.statusTexts.clear();
    bench.view.statusTimes.clear();
    bench.view.clock.start();
    timer.start();
    mark("/quorvel-bench-mark/no-change-start");
    bench.Run();
    mark("/quorvel-bench-mark/no-change-end");
    const qint64 unchanged = timer.elapsed();
    phases("no change");

    const int changed = qMax(1, files / 100);
    for (int i = 0; i < changed; ++i) {
        test::WriteFile(paths[i * (files / changed)], 2000, 'c');
        test::SetMtime(paths[i * (files / changed)], QDateTime::currentDateTime().addDays(-1));
    }
    bench.view.statusTexts.clear();
    bench.view.statusTimes.clear();
    bench.view.clock.restart();
    timer.restart();
    mark("/quorvel-bench-mark/changed-start");
    bench.Run(2);
    mark("/quorvel-bench-mark/changed-end");
    const qint64 someChanged = timer.elapsed();
    phases("1 % changed");

    out << files << " files, 10 versions each: no change " << unchanged << " ms, " << changed
        << " changed " << someChanged << " ms\n";
    return 0;
}
