// Older copies of changed files kept in the versions folders of their tasks:
// where every row's copy lies, what goes when versions are not kept, and
// what an age limit and a full disk remove.
#include "BackupBench.h"
#include "CatalogueFixture.h"
#include "CatalogueRows.h"
#include "RecordingProgressView.h"
#include "TestVolumes.h"
#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueCompaction.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "catalogue/HeldCopies.h"
#include "config/SettingsStore.h"
#include "engine/BackupRecords.h"
#include "engine/TextForms.h"
#include "platform/PathCodec.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;
using test::TestVolume;
using test::WriteFile;

namespace {

// Every row of path with its task's start, latest first (the rule's order).
struct Row {
    QString start;
    QString size;
};

QList<Row> RowsOf(const test::BackupBench& bench, const QString& path) {
    const QString where = "TaskLog.SourDir+BackupLog.RelativePath+BackupLog.FileName='" + path +
                          "' ORDER BY TaskDetail.BackupTimeNs DESC, BackupLog.TaskNumber DESC, "
                          "BackupLog.ID DESC";
    const QString join = " FROM BackupLog INNER JOIN TaskLog ON BackupLog.TaskNumber = "
                         "TaskLog.TaskNumber LEFT JOIN TaskDetail ON TaskDetail.TaskID = "
                         "TaskLog.ID WHERE ";
    const QStringList starts = bench.Rows("SELECT TaskLog.BackupTime" + join + where);
    const QStringList sizes = bench.Rows("SELECT BackupLog.FileSize" + join + where);
    QList<Row> rows;
    for (qsizetype i = 0; i < starts.size(); ++i)
        rows.append({starts[i], sizes[i]});
    return rows;
}

// Where the rule puts each row of path, checked on the disk: the latest in
// the mirror, the others in their tasks' versions folders, with their sizes.
void CheckPlaces(const test::BackupBench& bench, const QString& target, const QString& path) {
    const QList<Row> rows = RowsOf(bench, path);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString place = target + StoredPathOf(path, i == 0, rows[i].start);
        struct stat st {};
        QVERIFY2(::stat(EncodePath(place).constData(), &st) == 0, qPrintable(place));
        QCOMPARE(Size64Text(st.st_size), rows[i].size);
    }
}

QString Versions() {
    return QString::fromUtf16(kVersionsFolder);
}

QString VersionFolder(const QDateTime& start) {
    return VersionFolderOf(start.toString("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

class TestVersionKeeping : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void changedFileKeepsItsOlderCopies_data();
    void changedFileKeepsItsOlderCopies();
    void notKeepingRemovesTheVersions();
    void versionsOlderThanTheLimitGo();
    void fullDiskLosesItsOldestVersionsFirst();
    void tasksInOneSecondGetTheirOwnStart();
    void statisticsOfARunAreThoseOfEveryRow_data();
    void statisticsOfARunAreThoseOfEveryRow();
    void heldRowsComeBackWithEveryDetailColumn();

private:
    void HeldRowsRoundTrip();

private Q_SLOTS:
    void rowsHeldByAStoppedTaskAreSettled_data();
    void rowsHeldByAStoppedTaskAreSettled();
};

void TestVersionKeeping::changedFileKeepsItsOlderCopies_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("ext4") << int(TestVolume::Kind::Ext4);
    QTest::newRow("FAT") << int(TestVolume::Kind::Vfat);
}

void TestVersionKeeping::changedFileKeepsItsOlderCopies() {
    QFETCH(int, kind);
    BENCH_ON_VOLUME(setup, TestVolume::Kind(kind), 64);
    auto& [volume, bench] = setup;
    const QString file = bench.source + "/sub/b.txt";
    WriteFile(file, 100, '1');
    WriteFile(bench.source + "/a.txt", 10, 'a');
    test::SetMtime(file, QDateTime::currentDateTime().addDays(-3));
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    const QDateTime first = bench.Run();
    const QByteArray one = test::ReadAll(file);
    WriteFile(file, 200, '2');
    test::SetMtime(file, QDateTime::currentDateTime().addDays(-2));
    const QDateTime second = bench.Run(2);
    const QByteArray two = test::ReadAll(file);
    WriteFile(file, 300, '3');
    test::SetMtime(file, QDateTime::currentDateTime().addDays(-1));
    bench.view.lines.clear();
    bench.Run(4);

    const QString mirror = bench.Mirror(target);
    QCOMPARE(test::ReadAll(mirror + "sub/b.txt"), test::ReadAll(file));
    QCOMPARE(test::ReadAll(target + VersionFolder(first) + "/" + BackupDiskPathOf(file)), one);
    QCOMPARE(test::ReadAll(target + VersionFolder(second) + "/" + BackupDiskPathOf(file)), two);
    QCOMPARE(test::FilesBelow(target + Versions()).size(), 2);
    QCOMPARE(RowsOf(bench, file).size(), 3);
    CheckPlaces(bench, target, file);
    CheckPlaces(bench, target, bench.source + "/a.txt");
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM HeldCopy"), QStringList{"0"});
    // The two older rows, and only they, are marked for the readers that
    // want only the newest row of a path.
    QCOMPARE(bench.Rows("SELECT BackupLog.FileSize FROM BackupLog INNER JOIN OlderCopy ON "
                        "OlderCopy.BackupID = BackupLog.ID ORDER BY BackupLog.FileSize"),
             (QStringList{Size64Text(100), Size64Text(200)}));
    // The disk's statistics count each file once, at its latest size.
    QCOMPARE(bench.Rows("SELECT BackupFileNumber FROM DiskInfo"), QStringList{"2"});
    QCOMPARE(bench.Rows("SELECT AllFileSize FROM DiskInfo"), QStringList{Size64Text(310)});
    QVERIFY(bench.notifier.shown.last()[0] == QString("本次成功备份 1 个文件"));
    QVERIFY(bench.view.lines.contains("文件已过期 " + mirror + "sub/b.txt"));
}

void TestVersionKeeping::notKeepingRemovesTheVersions() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    const QString file = bench.source + "/b.txt";
    WriteFile(file, 100, '1');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    bench.Run();
    WriteFile(file, 200, '2');
    test::SetMtime(file, QDateTime::currentDateTime().addDays(-2));
    bench.Run(2);
    QCOMPARE(RowsOf(bench, file).size(), 2);

    bench.properties.keepVersions = false;
    SaveSettings(bench.properties);
    WriteFile(file, 300, '3');
    test::SetMtime(file, QDateTime::currentDateTime().addDays(-1));
    bench.Run(4);
    QCOMPARE(RowsOf(bench, file).size(), 1);
    QCOMPARE(RowsOf(bench, file)[0].size, Size64Text(300));
    QCOMPARE(test::ReadAll(bench.Mirror(target) + "b.txt"), test::ReadAll(file));
    QCOMPARE(test::FilesBelow(target + Versions()), QStringList{});
    QVERIFY(!QFile::exists(target + Versions()));
}

void TestVersionKeeping::versionsOlderThanTheLimitGo() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    const QString file = bench.source + "/b.txt";
    WriteFile(file, 100, '1');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    constexpr int kDay = 24 * 3600;
    const QDateTime tenDaysAgo = bench.Run(-10 * kDay);
    WriteFile(file, 200, '2');
    test::SetMtime(file, QDateTime::currentDateTime().addDays(-20));
    const QDateTime threeDaysAgo = bench.Run(-3 * kDay);
    WriteFile(file, 300, '3');
    test::SetMtime(file, QDateTime::currentDateTime().addDays(-19));
    bench.Run(-2 * kDay);
    QCOMPARE(RowsOf(bench, file).size(), 3);

    bench.properties.versionDays = 5;
    SaveSettings(bench.properties);
    bench.Run();
    // The version of the task ten days ago went, rows first; the newer ones stay.
    QCOMPARE(RowsOf(bench, file).size(), 2);
    QVERIFY(!QFile::exists(target + VersionFolder(tenDaysAgo)));
    QVERIFY(QFile::exists(target + VersionFolder(threeDaysAgo) + "/" + BackupDiskPathOf(file)));
    CheckPlaces(bench, target, file);
    QVERIFY(bench.WorkLog().contains("清理旧版本 1 个, 释放 " + SizeText(100)));
}

void TestVersionKeeping::fullDiskLosesItsOldestVersionsFirst() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    const QString file = bench.source + "/big.bin";
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    QList<QDateTime> starts;
    for (int run = 0; run < 6; ++run) {
        WriteFile(file, 5 << 20, char('a' + run));
        test::SetMtime(file, QDateTime::currentDateTime().addDays(run - 10));
        starts.append(bench.Run(2 * run));
        // Each copy fits once older versions go; the disk is never given up.
        QCOMPARE(bench.prompts.newTargetQuestions(), QList<bool>{});
        QCOMPARE(test::ReadAll(bench.Mirror(target) + "big.bin"), test::ReadAll(file));
        CheckPlaces(bench, target, file);
    }
    // Six copies of 5 MiB never fit on 32 MiB with the reserve kept: the
    // oldest went, the latest versions stayed.
    QVERIFY(bench.WorkLog().contains("清理旧版本 "));
    QVERIFY(bench.WorkLog().contains(", 释放 " + SizeText(5 << 20)));
    QVERIFY(!QFile::exists(target + VersionFolder(starts[0])));
    QVERIFY(QFile::exists(target + VersionFolder(starts[4]) + "/" + BackupDiskPathOf(file)));
    const QList<Row> rows = RowsOf(bench, file);
    QVERIFY(rows.size() >= 2 && rows.size() < 6);

    // With no version left to remove, a file that does not fit asks for
    // another disk.
    bench.properties.keepVersions = false;
    SaveSettings(bench.properties);
    // Larger than what is free beside the mirror's copy, not than the disk.
    const qint64 huge = DiskSpaceOfPath(target).total - CatalogueSpaceReserve() - (1 << 20);
    WriteFile(bench.source + "/huge.bin", huge, 'h');
    bench.view.lines.clear();
    bench.Run(20);
    QCOMPARE(bench.prompts.newTargetQuestions(), QList<bool>{true});
    QCOMPARE(test::FilesBelow(target + Versions()), QStringList{});
    QCOMPARE(RowsOf(bench, file).size(), 1);
    QCOMPARE(test::ReadAll(bench.Mirror(target) + "big.bin"), test::ReadAll(file));
}

void TestVersionKeeping::statisticsOfARunAreThoseOfEveryRow_data() {
    QTest::addColumn<bool>("keep");
    QTest::addColumn<int>("secondsLater");
    QTest::newRow("versions kept") << true << 2;
    QTest::newRow("versions not kept") << false << 2;
    // The replaced row is the later task's: still only the new one counts.
    QTest::newRow("clock set back") << true << -7200;
}

// The statistics a run leaves are those a reading of every row gives: each
// path once, at the size of its newest copy, whatever the tasks' times.
void TestVersionKeeping::statisticsOfARunAreThoseOfEveryRow() {
    QFETCH(bool, keep);
    QFETCH(int, secondsLater);
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    WriteFile(bench.source + "/a.txt", 100, 'a');
    WriteFile(bench.source + "/sub/b.txt", 100, 'b');
    WriteFile(bench.source + "/sub/c.txt", 50, 'c');
    // A name that is no UTF-8 is recorded by its bytes.
    const QByteArray odd = EncodePath(bench.source) + "/sub/\xC4\xE3.txt";
    const auto writeOdd = [&odd](qsizetype size) {
        const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, QByteArray(size, 'o').constData(), size_t(size)), ssize_t(size));
        ::close(fd);
    };
    writeOdd(20);
    const auto removeOdd = qScopeGuard([&odd] { ::unlink(odd.constData()); });
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    bench.properties.keepVersions = keep;
    SaveSettings(bench.properties);
    bench.Run();
    WriteFile(bench.source + "/sub/b.txt", 300, 'B');
    test::SetMtime(bench.source + "/sub/b.txt", QDateTime::currentDateTime().addDays(-1));
    writeOdd(40);
    WriteFile(bench.source + "/sub/e.txt", 70, 'e');
    bench.Run(secondsLater);
    QCOMPARE(bench.notifier.shown.last()[0], QString("本次成功备份 3 个文件"));
    const QString statistics = "SELECT BackupFileNumber || ' ' || AllFileSize FROM DiskInfo";
    QCOMPARE(bench.Rows(statistics), QStringList{"5 " + Size64Text(560)});

    test::RecordingProgressView view;
    CatalogueQuery query(CatalogueConnectionString());
    UpdateDiskStatistics(query, SerialText(volume->serial()), target, SystemVolumes(), view);
    query.Release();
    QCOMPARE(bench.Rows(statistics), QStringList{"5 " + Size64Text(560)});
}

void TestVersionKeeping::tasksInOneSecondGetTheirOwnStart() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    const QString file = bench.source + "/b.txt";
    WriteFile(file, 100, '1');
    bench.Target(volume->mountPoint() + "/backup/");
    const QDateTime start = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    const BackupOutcome first =
        RunBackupTask(bench.environment, CopyControl{nullptr, &bench.stop}, start);
    WriteFile(file, 200, '2');
    test::SetMtime(file, QDateTime::currentDateTime().addDays(-1));
    const BackupOutcome second =
        RunBackupTask(bench.environment, CopyControl{nullptr, &bench.stop}, start);
    QCOMPARE(first.start, start);
    QCOMPARE(second.start, start.addSecs(1));
    QCOMPARE(bench.Rows("SELECT BackupTime FROM TaskLog ORDER BY TaskNumber"),
             (QStringList{start.toString("yyyy-MM-dd HH:mm:ss"),
                          start.addSecs(1).toString("yyyy-MM-dd HH:mm:ss")}));
    CheckPlaces(bench, volume->mountPoint() + "/backup/", file);
}

// A held row's detail stays in CopyDetail, unread, and is there again when
// the row comes back; a row held by an earlier version took its detail into
// HeldCopyDetail, and a column CopyDetail gains later (a digest, say) comes
// back from there with its value, whatever its type. A row forgotten for good
// takes its detail along.
void TestVersionKeeping::heldRowsComeBackWithEveryDetailColumn() {
    try {
        HeldRowsRoundTrip();
    } catch (const std::exception& error) {
        QFAIL(error.what());
    }
}

void TestVersionKeeping::HeldRowsRoundTrip() {
    const test::PreparedCatalogue catalogue;
    const test::CatalogueRows rows;
    rows.AddTask(1, "2024-01-01 10:00:00", 0x11111111u, "/home/u", "/m/b/");
    rows.AddFile(1, "/", "a.txt", 10);
    rows.AddFile(1, "/", "b.txt", 20);
    rows.AddFile(1, "/", "c.txt", 30);
    // The digest column stands for any column added to CopyDetail.
    rows.Exec("INSERT INTO CopyDetail(BackupID,FileTimeNs,Digest) VALUES(1,1704103445000000007,"
              "X'00FF27'),(2,NULL,X'0102'),(3,5,X'03')");
    const QString detail = "SELECT BackupID||'|'||ifnull(FileTimeNs,'-')||'|'||hex(Digest)||'|'||"
                           "typeof(Digest) FROM CopyDetail ORDER BY BackupID";
    const QStringList before = test::Column(CatalogueConnectionString(), detail);
    {
        CatalogueQuery query(CatalogueConnectionString());
        HoldRows(query, {2, 3});
    }
    // Row 1 as an earlier version held it.
    rows.Exec("INSERT INTO HeldCopy SELECT ID,TaskNumber,FileName,RelativePath,FileSize,FileTime "
              "FROM BackupLog WHERE ID=1");
    rows.Exec("INSERT INTO HeldCopyDetail SELECT * FROM CopyDetail WHERE BackupID=1");
    rows.Exec("DELETE FROM CopyDetail WHERE BackupID=1");
    rows.Exec("DELETE FROM BackupLog WHERE ID=1");
    QCOMPARE(test::Column(CatalogueConnectionString(), "SELECT COUNT(*) FROM BackupLog"),
             QStringList{"0"});
    QCOMPARE(test::Column(CatalogueConnectionString(), "SELECT BackupID FROM CopyDetail"),
             (QStringList{"2", "3"}));
    {
        CatalogueQuery query(CatalogueConnectionString());
        PutBackRows(query, {1, 2});
        DropHeldRows(query, {3});
    }
    QCOMPARE(test::Column(CatalogueConnectionString(),
                          "SELECT ID||FileName||FileSize FROM BackupLog ORDER BY ID"),
             (QStringList{"1a.txt" + Size64Text(10), "2b.txt" + Size64Text(20)}));
    QCOMPARE(test::Column(CatalogueConnectionString(), detail), before.mid(0, 2));
    QCOMPARE(test::Column(CatalogueConnectionString(),
                          "SELECT hex(Digest) FROM CopyDetail WHERE BackupID=1"),
             QStringList{"00FF27"});
    QCOMPARE(test::Column(CatalogueConnectionString(), "SELECT COUNT(*) FROM HeldCopy UNION ALL "
                                                       "SELECT COUNT(*) FROM HeldCopyDetail"),
             (QStringList{"0", "0"}));
}

// Where a task was stopped while the latest copy's row was held.
enum class Stopped { BeforeMoving, AfterMovingAside, AfterPlacingTheNewCopy, CopyGone };

void TestVersionKeeping::rowsHeldByAStoppedTaskAreSettled_data() {
    QTest::addColumn<int>("stopped");
    QTest::newRow("copy still in the mirror") << int(Stopped::BeforeMoving);
    QTest::newRow("copy moved aside") << int(Stopped::AfterMovingAside);
    QTest::newRow("new copy in the mirror") << int(Stopped::AfterPlacingTheNewCopy);
    QTest::newRow("copy gone") << int(Stopped::CopyGone);
}

void TestVersionKeeping::rowsHeldByAStoppedTaskAreSettled() {
    QFETCH(int, stopped);
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    const QString file = bench.source + "/d/b.txt";
    WriteFile(file, 100, '1');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    bench.Run();
    WriteFile(file, 200, '2');
    test::SetMtime(file, QDateTime::currentDateTime().addDays(-1));
    const QDateTime second = bench.Run(2);
    const QString mirrorCopy = bench.Mirror(target) + "d/b.txt";
    const QString asideCopy = target + VersionFolder(second) + "/" + BackupDiskPathOf(file);
    {
        CatalogueQuery query(CatalogueConnectionString());
        // Every row of the path, as a replacement holds them.
        QList<qint64> ids;
        for (const QString& id : bench.Rows("SELECT ID FROM BackupLog WHERE FileName='b.txt'"))
            ids.append(id.toLongLong());
        HoldRows(query, ids);
    }
    QCOMPARE(RowsOf(bench, file).size(), 0);
    switch (Stopped(stopped)) {
    case Stopped::BeforeMoving:
        break;
    case Stopped::AfterPlacingTheNewCopy:
    case Stopped::AfterMovingAside:
        QVERIFY(QDir().mkpath(QFileInfo(asideCopy).path()));
        QVERIFY(QFile::rename(mirrorCopy, asideCopy));
        if (Stopped(stopped) == Stopped::AfterPlacingTheNewCopy)
            WriteFile(mirrorCopy, 300, '3');
        break;
    case Stopped::CopyGone:
        QVERIFY(QFile::remove(mirrorCopy));
        break;
    }

    bench.Run(4);
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM HeldCopy"), QStringList{"0"});
    QCOMPARE(RowsOf(bench, file).size(), 2);
    CheckPlaces(bench, target, file);
    QCOMPARE(test::ReadAll(mirrorCopy), test::ReadAll(file));
    // Nothing was copied when the held row came back.
    QCOMPARE(bench.notifier.shown.last()[0], Stopped(stopped) == Stopped::CopyGone
                                                 ? QString("本次成功备份 1 个文件")
                                                 : QString("本次成功备份 0 个文件"));
}

QTEST_GUILESS_MAIN(TestVersionKeeping)
#include "tst_versionkeeping.moc"
