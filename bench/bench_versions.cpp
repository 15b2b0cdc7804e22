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
    }

    QElapsedTimer timer;
    timer.start();
    bench.Run();
    const qint64 unchanged = timer.elapsed();

    const int changed = qMax(1, files / 100);
    for (int i = 0; i < changed; ++i) {
        test::WriteFile(paths[i * (files / changed)], 2000, 'c');
        test::SetMtime(paths[i * (files / changed)], QDateTime::currentDateTime().addDays(-1));
    }
    timer.restart();
    bench.Run(2);
    const qint64 someChanged = timer.elapsed();

    out << files << " files, 10 versions each: no change " << unchanged << " ms, " << changed
        << " changed " << someChanged << " ms\n";
    return 0;
}
