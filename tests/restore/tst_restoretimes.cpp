// Restored files get the last-write time recorded with their copy, not the
// one the backup disk kept: FAT keeps only even seconds, FAT and exFAT no year
// before 1980. Backed up onto real FAT and exFAT volumes, checked, and
// restored both into a chosen folder and to where the files came from.
#include "BackupBench.h"
#include "RestoreBench.h"
#include "ScriptedPrompts.h"
#include "TestVolumes.h"
#include "disks/CopyCheck.h"
#include "platform/Clock.h"
#include "platform/PathCodec.h"
#include "platform/Volumes.h"
#include "restore/RestorePaths.h"
#include "restore/RestoreRun.h"
#include "restore/RestoreSelection.h"

#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace quorvel;
using test::TestVolume;

namespace {

// The last-write time of a file to the nanosecond; -1 when it is not there.
struct timespec WriteTimeOf(const QString& path) {
    struct stat st {};
    if (::lstat(EncodePath(path).constData(), &st) != 0)
        return {-1, 0};
    return st.st_mtim;
}

// The newest copies of files restored to place (below folder for a chosen
// folder).
RevertFileInfo RestoreAll(const QStringList& files, RestorePlace place,
                          const QString& folder = {}) {
    SystemClock clock;
    RestoreQueue queue;
    BuildRestoreSelection(files, queue, clock);
    test::RestoreBench bench;
    return RunRestore(bench.environment, queue, place, folder);
}

} // namespace

class TestRestoreTimes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordedTimesComeBack_data();
    void recordedTimesComeBack();
};

void TestRestoreTimes::recordedTimesComeBack_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("FAT") << int(TestVolume::Kind::Vfat);
    QTest::newRow("exFAT") << int(TestVolume::Kind::Exfat);
}

// An odd second (FAT rounds it down), a year before 1980 (both move it) and
// an even second (kept as it is) come back exactly as the source had them,
// and the next backup finds nothing changed.
void TestRestoreTimes::recordedTimesComeBack() {
    QFETCH(int, kind);
    BENCH_ON_VOLUME(setup, TestVolume::Kind(kind), 32);
    auto& [volume, bench] = setup;
    const QMap<QString, QDateTime> times{
        {QStringLiteral("odd.txt"), QDateTime(QDate(2021, 5, 6), QTime(7, 8, 9))},
        {QStringLiteral("old.txt"), QDateTime(QDate(1975, 1, 2), QTime(3, 4, 6))},
        {QStringLiteral("sub/even.txt"), QDateTime(QDate(2021, 5, 6), QTime(7, 8, 10))},
    };
    QStringList sources;
    char seed = 'a';
    for (auto it = times.cbegin(); it != times.cend(); ++it) {
        const QString path = bench.source + "/" + it.key();
        test::WriteFile(path, 100, seed++);
        test::SetMtime(path, it.value());
        sources.append(path);
    }
    QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    bench.Run();
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"3"});
    // Plugged in again (exFAT's driver holds the time it was given until
    // then), the disk has not kept the old time: a restore that took the
    // copy's own would bring back another.
    QVERIFY(volume->RemountElsewhere());
    target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    QVERIFY(WriteTimeOf(bench.Mirror(target) + "old.txt").tv_sec !=
            times.value("old.txt").toSecsSinceEpoch());
    // A check of the disk takes no time it could not keep for a changed copy.
    const auto copies = ReadNewestCopiesByDisk();
    QVERIFY(copies);
    test::RecordingProgressView view;
    bool stop = false;
    CopyChecker checker(view, CopyControl{nullptr, &stop}, false);
    checker.CheckDisk(*copies, volume->mountPoint());
    QCOMPARE(checker.Checked(), 3);
    QStringList findings;
    for (const CopyFinding& finding : checker.Findings())
        findings.append(CopyFindingText(finding));
    QCOMPARE(findings, QStringList{});

    QTemporaryDir out;
    const QString base = out.path() + "/";
    RevertFileInfo info = RestoreAll(sources, RestorePlace::ChosenFolder, base);
    QCOMPARE(info.RestoredCount, 3);
    for (auto it = times.cbegin(); it != times.cend(); ++it) {
        const QString restored = RestoreTargetPath(base, bench.source + "/" + it.key());
        const struct timespec time = WriteTimeOf(restored);
        QCOMPARE(QDateTime::fromSecsSinceEpoch(time.tv_sec), it.value());
        QCOMPARE(time.tv_nsec, 0L);
        QCOMPARE(test::ReadAll(restored), test::ReadAll(bench.source + "/" + it.key()));
    }

    // Restored where they came from, the files are the ones backed up.
    for (const QString& path : sources)
        QVERIFY(QFile::remove(path));
    info = RestoreAll(sources, RestorePlace::Original);
    QCOMPARE(info.RestoredCount, 3);
    for (auto it = times.cbegin(); it != times.cend(); ++it)
        QCOMPARE(QDateTime::fromSecsSinceEpoch(WriteTimeOf(bench.source + "/" + it.key()).tv_sec),
                 it.value());
    bench.Run(2);
    QVERIFY2(bench.WorkLog().contains("本次成功备份 0 个文件"), qPrintable(bench.WorkLog()));
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"3"});
}

QTEST_GUILESS_MAIN(TestRestoreTimes)
#include "tst_restoretimes.moc"
