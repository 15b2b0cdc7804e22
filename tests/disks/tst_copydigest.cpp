// Every copy carries the digest of the bytes written when it was made. A read
// check compares it and sets damaged copies aside for the next backup to copy
// again; a restore compares it before the file takes its name.
#include "BackupBench.h"
#include "CatalogueRows.h"
#include "CatalogueFixture.h"
#include "TestVolumes.h"
#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "disks/BackupDiskCheck.h"
#include "disks/CopyCheck.h"
#include "disks/CopyVersions.h"
#include "disks/DamagedCopies.h"
#include "platform/Clock.h"
#include "platform/ContentDigest.h"
#include "platform/MoveAside.h"
#include "platform/PathCodec.h"
#include "platform/Volumes.h"
#include "restore/RestorePaths.h"
#include "restore/RestoreRun.h"
#include "restore/RestoreSelection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;
using test::TestVolume;

namespace {

// Writes bytes at offset into the file at path, keeping its last-write time:
// damage that a check of sizes and times does not see.
bool Overwrite(const QString& path, qint64 offset, const QByteArray& bytes) {
    const QByteArray name = EncodePath(path);
    struct stat before {};
    if (::stat(name.constData(), &before) != 0)
        return false;
    const int fd = ::open(name.constData(), O_WRONLY);
    if (fd < 0)
        return false;
    const bool written =
        ::pwrite(fd, bytes.constData(), size_t(bytes.size()), offset) == ssize_t(bytes.size());
    ::close(fd);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    return written && ::utimensat(AT_FDCWD, name.constData(), times, 0) == 0;
}

// One byte of the file turned into another.
bool FlipByte(const QString& path, qint64 offset) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return false;
    const QByteArray byte = file.read(1);
    file.close();
    return byte.size() == 1 && Overwrite(path, offset, QByteArray(1, char(byte[0] ^ 0x5a)));
}

QStringList FindingTexts(const CopyChecker& checker) {
    QStringList texts;
    for (const CopyFinding& finding : checker.Findings())
        texts.append(CopyFindingText(finding));
    return texts;
}

// A read check of the disk at mountPoint.
struct ReadCheck {
    explicit ReadCheck(const QString& mountPoint) {
        const auto copies = ReadRecordedCopiesByDisk();
        if (copies)
            checker.CheckDisk(*copies, mountPoint);
    }
    test::RecordingProgressView view;
    bool stop = false;
    CopyChecker checker{view, CopyControl{nullptr, &stop}, true};
};

RevertFileInfo RestoreInto(const QStringList& files, const QString& folder,
                           test::RecordingProgressView& view) {
    SystemClock clock;
    RestoreQueue queue;
    BuildRestoreSelection(files, queue, clock);
    test::ScriptedPrompts prompts;
    bool stop = false;
    RestoreEnvironment environment{
        {view, prompts, SystemVolumes(), nullptr, {}, {}}, stop, nullptr, {}};
    environment.pump = [] {};
    return RunRestore(environment, queue, RestorePlace::ChosenFolder, folder);
}

} // namespace

class TestCopyDigest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordedDigestIsOfTheBytesWritten();
    void readCheckReportsEachDamage();
    void damagedCopyIsSetAsideAndCopiedAgain();
    void olderVersionTakesTheDamagedCopysPlace();
    void damagedOlderVersionIsSetAsideAlone();
    void restoreOfADamagedCopyWritesNothing();
    void checkAfterABackupReportsInTheEndPopup();
};

void TestCopyDigest::recordedDigestIsOfTheBytesWritten() {
    QCOMPARE(DigestOf(QByteArray()).toHex(), QByteArray("99aa06d3014798d86001c324468d497f"));
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    test::WriteFile(bench.source + "/big.bin", 9 * 1024 * 1024 + 17, 'b');
    test::WriteFile(bench.source + "/empty.bin", 0, 'e');
    bench.Target(volume->mountPoint() + "/backup/");
    bench.Run();
    QCOMPARE(bench.Rows("SELECT hex(Digest) FROM CopyDetail INNER JOIN BackupLog ON "
                        "BackupLog.ID = CopyDetail.BackupID ORDER BY BackupLog.FileName"),
             (QStringList{QString::fromLatin1(
                              DigestOf(test::ReadAll(bench.source + "/big.bin")).toHex().toUpper()),
                          QString::fromLatin1(DigestOf(QByteArray()).toHex().toUpper())}));
}

// Each kind of damage is reported as what it is; a copy without a recorded
// digest (backed up by an earlier release) is read and labelled.
void TestCopyDigest::readCheckReportsEachDamage() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    const QStringList names{"flipped.bin", "intact.bin",    "missing.bin", "nodigest.bin",
                            "time.bin",    "truncated.bin", "zeroed.bin"};
    char seed = 'a';
    for (const QString& name : names)
        test::WriteFile(bench.source + "/" + name, 256 * 1024, seed++);
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    bench.Run();
    const QString mirror = bench.Mirror(target);
    QVERIFY(FlipByte(mirror + "flipped.bin", 100000));
    QVERIFY(QFile::remove(mirror + "missing.bin"));
    test::SetMtime(mirror + "time.bin", QDateTime::currentDateTime().addDays(-3));
    QVERIFY(QFile::resize(mirror + "truncated.bin", 1000));
    QVERIFY(Overwrite(mirror + "zeroed.bin", 8192, QByteArray(4096, '\0')));
    {
        CatalogueQuery query(CatalogueConnectionString());
        query.SetSql("DELETE FROM CopyDetail WHERE BackupID IN (SELECT ID FROM BackupLog WHERE "
                     "FileName='nodigest.bin')");
        query.ExecSql();
    }

    ReadCheck check(volume->mountPoint());
    QCOMPARE(check.checker.Checked(), names.size());
    const QStringList texts = FindingTexts(check.checker);
    // clang-format off
    const QStringList expected{
        "副本已损坏：内容与备份时不同：" + mirror + "flipped.bin",
        "副本不存在：" + mirror + "missing.bin",
        "副本修改时间不符：" + mirror + "time.bin",
        "副本大小不符：" + mirror + "truncated.bin（记录 262144 字节，实际 1000 字节）",
        "副本已损坏：内容与备份时不同：" + mirror + "zeroed.bin",
    };
    // clang-format on
    QCOMPARE(texts.size(), expected.size());
    for (qsizetype i = 0; i < texts.size(); ++i)
        QVERIFY2(texts[i].startsWith(expected[i]), qPrintable(texts[i]));
    QCOMPARE(check.checker.WithoutDigest(), QStringList{mirror + "nodigest.bin"});
    QCOMPARE(QString::fromUtf8(kNoDigestText), QString("无校验值"));
}

// Found damaged, a copy moves into Quorvel.Damaged and loses its row; the
// next backup copies the file again and the disk checks clean. Damaged
// again, it is kept beside the first one under a numbered name.
void TestCopyDigest::damagedCopyIsSetAsideAndCopiedAgain() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    test::WriteFile(bench.source + "/d/x.bin", 300000, 'x');
    test::WriteFile(bench.source + "/y.bin", 3000, 'y');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    bench.Run();
    const QString mirror = bench.Mirror(target);
    const QString aside = target + QString::fromUtf16(kDamagedFolder) + "/" +
                          BackupDiskPathOf(bench.source + "/d/x.bin");
    const QByteArray original = test::ReadAll(mirror + "d/x.bin");

    for (const QString& kept : {aside, DecodePath(NumberedName(EncodePath(aside), 2))}) {
        QVERIFY(FlipByte(mirror + "d/x.bin", 4321));
        const QByteArray damaged = test::ReadAll(mirror + "d/x.bin");
        {
            ReadCheck check(volume->mountPoint());
            QCOMPARE(FindingTexts(check.checker),
                     QStringList{"副本已损坏：内容与备份时不同：" + mirror + "d/x.bin"});
            const DamagedCopyOutcome outcome =
                DamagedCopies().SetAside(check.checker.Findings().first(), volume->mountPoint());
            QVERIFY2(outcome.setAside, qPrintable(outcome.line));
            QCOMPARE(outcome.line, "损坏的副本已移到 " + kept + "，下次备份时将重新复制这个文件");
        }
        QVERIFY(!QFile::exists(mirror + "d/x.bin"));
        QCOMPARE(test::ReadAll(kept), damaged);
        QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog WHERE FileName='x.bin'"),
                 QStringList{"0"});

        bench.Run(2);
        QCOMPARE(test::ReadAll(mirror + "d/x.bin"), original);
        ReadCheck again(volume->mountPoint());
        QCOMPARE(again.checker.Checked(), 2);
        QCOMPARE(FindingTexts(again.checker), QStringList{});
    }
}

// Where an older copy of the path stays on the disk, it becomes the newest
// and moves from its task's versions folder into the mirror.
void TestCopyDigest::olderVersionTakesTheDamagedCopysPlace() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    const QString file = bench.source + "/v.bin";
    test::WriteFile(file, 50000, '1');
    test::SetMtime(file, QDateTime::currentDateTime().addDays(-1));
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    const QDateTime first = bench.Run();
    const QByteArray older = test::ReadAll(file);
    // The first copy as a versions folder keeps it, the second in the mirror.
    const QString mirror = bench.Mirror(target);
    const QString version =
        target + StoredPathOf(file, false, first.toString("yyyy-MM-dd HH:mm:ss"));
    QVERIFY(QDir().mkpath(version.left(version.lastIndexOf('/'))));
    QVERIFY(QFile::rename(mirror + "v.bin", version));
    test::WriteFile(file, 60000, '2');
    bench.Run(2);
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"2"});
    // Marked older, as a run that moved it aside would have marked it.
    test::CatalogueRows().Exec("INSERT INTO OlderCopy(BackupID) SELECT MIN(ID) FROM BackupLog");

    QVERIFY(FlipByte(mirror + "v.bin", 10));
    ReadCheck check(volume->mountPoint());
    QCOMPARE(check.checker.Findings().size(), 1);
    const DamagedCopyOutcome outcome =
        DamagedCopies().SetAside(check.checker.Findings().first(), volume->mountPoint());
    QVERIFY2(outcome.setAside, qPrintable(outcome.line));
    QVERIFY(outcome.line.endsWith("；它的上一个版本已移回原位"));
    QCOMPARE(test::ReadAll(mirror + "v.bin"), older);
    QVERIFY(!QFile::exists(version));
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"1"});
    // Now the newest of its path, it is read as such again.
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM OlderCopy"), QStringList{"0"});
    ReadCheck again(volume->mountPoint());
    QCOMPARE(FindingTexts(again.checker), QStringList{});
}

// A damaged older version leaves its versions folder for the same place
// below Quorvel.Damaged; the newest copy and its row stay as they were.
void TestCopyDigest::damagedOlderVersionIsSetAsideAlone() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    const QString file = bench.source + "/v.bin";
    test::WriteFile(file, 50000, '1');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    const QDateTime first = bench.Run();
    test::WriteFile(file, 60000, '2');
    bench.Run(60);
    const QByteArray newest = test::ReadAll(file);
    const QString place = StoredPathOf(file, false, first.toString("yyyy-MM-dd HH:mm:ss"));
    QVERIFY(QFile::exists(target + place));

    QVERIFY(FlipByte(target + place, 10));
    ReadCheck check(volume->mountPoint());
    QCOMPARE(check.checker.Findings().size(), 1);
    const DamagedCopyOutcome outcome =
        DamagedCopies().SetAside(check.checker.Findings().first(), volume->mountPoint());
    QVERIFY2(outcome.setAside, qPrintable(outcome.line));
    QVERIFY(!QFile::exists(target + place));
    QVERIFY(QFile::exists(target + "Quorvel.Damaged/" + place));
    QCOMPARE(test::ReadAll(bench.Mirror(target) + "v.bin"), newest);
    QCOMPARE(bench.Rows("SELECT FileSize FROM BackupLog"), QStringList{"000000000000EA60"});
    ReadCheck again(volume->mountPoint());
    QCOMPARE(FindingTexts(again.checker), QStringList{});
}

// The restore compares the bytes it read before the file takes its name.
void TestCopyDigest::restoreOfADamagedCopyWritesNothing() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    test::WriteFile(bench.source + "/bad.bin", 200000, 'b');
    test::WriteFile(bench.source + "/good.bin", 200000, 'g');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    bench.Run();
    QVERIFY(FlipByte(bench.Mirror(target) + "bad.bin", 150000));

    QTemporaryDir out;
    const QString base = out.path() + "/";
    test::RecordingProgressView view;
    const RevertFileInfo info =
        RestoreInto({bench.source + "/bad.bin", bench.source + "/good.bin"}, base, view);
    QCOMPARE(info.RestoredCount, 1);
    const QString bad = RestoreTargetPath(base, bench.source + "/bad.bin");
    QCOMPARE(info.FailedFiles, QStringList{bad});
    QCOMPARE(info.FailedReasons, QStringList{"副本已损坏：内容与备份时不同"});
    QVERIFY(!QFile::exists(bad));
    const QString folder = bad.left(bad.lastIndexOf('/'));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"good.bin"});
    QCOMPARE(test::ReadAll(RestoreTargetPath(base, bench.source + "/good.bin")),
             test::ReadAll(bench.source + "/good.bin"));
}

// The desktop program's check after a backup: the end popup tells of the
// damaged copy, the work log of the check.
void TestCopyDigest::checkAfterABackupReportsInTheEndPopup() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    test::WriteFile(bench.source + "/a.bin", 70000, 'a');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    bench.Run();
    QVERIFY(FlipByte(bench.Mirror(target) + "a.bin", 5));
    test::WriteFile(bench.source + "/b.bin", 100, 'b');

    const CopyControl control{nullptr, &bench.stop};
    BackupDiskCheckReport report;
    RunBackupTask(bench.environment, control, QDateTime::currentDateTime().addSecs(2), [&] {
        report = CheckBackupDisk(VolumeSerialOfPath(target), bench.view, control, bench.clock,
                                 bench.environment.pump);
        return report.summary;
    });
    QVERIFY(report.ran);
    QCOMPARE(report.checked, 2); // the copy made by this backup, too
    QCOMPARE(report.damaged, 1);
    QCOMPARE(report.setAside, 1);
    QVERIFY(!bench.notifier.shown.isEmpty());
    const QString popup = bench.notifier.shown.last().value(2);
    QVERIFY2(popup.endsWith(
                 "\n检查备份磁盘：检查了 2 个副本，1 个有问题\n其中 1 个副本已损坏：内容与备份"
                 "时不同（1 个已移到 Quorvel.Damaged，下次备份时重新复制）"),
             qPrintable(popup));
    QVERIFY(bench.WorkLog().contains("开始检查备份磁盘 "));
    QVERIFY(bench.WorkLog().contains("损坏的副本已移到 "));

    // A disk that is not connected is not checked.
    const BackupDiskCheckReport absent =
        CheckBackupDisk(0x12345678u, bench.view, control, bench.clock, {});
    QVERIFY(!absent.ran);
}

QTEST_MAIN(TestCopyDigest)
#include "tst_copydigest.moc"
