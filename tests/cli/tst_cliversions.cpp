// Older copies kept below Quorvel.Versions, through the real executable on a
// real volume: restore --at each task time gives that version byte for byte
// with its modification time; versions lists them (text and JSON); verify
// checks them and names a missing one with its task time; disks counts them.
// And the whole way on ext4 and FAT: three backups of a file changed in
// between leave three copies, versions lists three, restore --at each task's
// start gives each content back.
#include "BackupBench.h"
#include "CatalogueFixture.h"
#include "CatalogueRows.h"
#include "ProgramProcess.h"
#include "ScopedEnv.h"
#include "TestVolumes.h"
#include "TreeSnapshot.h"
#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace quorvel;
using test::ProgramResult;
using test::TestVolume;

namespace {

// Path to the command-line executable under test, run as a separate process by every test.
const QString kCli = QStringLiteral(QUORVEL_CLI_EXECUTABLE);
// Start times of the three tasks on the mounted disk, oldest first. Index i belongs to task number
// i + 1.
const QStringList kTasks{"2024-05-01 10:00:00", "2024-05-02 10:00:00", "2024-05-03 10:00:00"};
// Modification times recorded for a.txt in each of the three tasks, in the same order as kTasks.
const QStringList kFileTimes{"2023-01-01 01:01:01", "2023-02-02 02:02:02", "2023-03-03 03:03:03"};
// Serial of the second registered disk, which is never mounted, so its copy is always reported as
// not connected.
const quint32 kAwayDisk = 0x0BADF00D;

// Reads these texts as local time. A text in another form gives an invalid QDateTime.
QDateTime Local(const QString& text) {
    return QDateTime::fromString(text, "yyyy-MM-dd HH:mm:ss");
}

// a.txt backed up by three tasks onto one disk: the newest in the mirror,
// the two older ones below their tasks' versions folders; sub/b.txt by the
// first task only; a.txt once more, earlier still, on a disk that is away.
struct ThreeVersions {
    // Its folder is the catalogue folder that Cli passes to the executable; rows adds the disks,
    // tasks and files to that catalogue.
    test::PreparedCatalogue catalogue;
    test::CatalogueRows rows;
    QTemporaryDir sourceDir;
    QString source;
    std::unique_ptr<TestVolume> disk;
    QString target;

    // Writes the catalogue rows and the matching copies directly, without running a backup.
    // Returns false only when the volume or the source folder could not be made.
    bool Make() {
        disk = TestVolume::Ext4(32);
        if (!disk || !sourceDir.isValid())
            return false;
        source = sourceDir.path() + "/src";
        QDir().mkpath(source);
        target = disk->mountPoint() + "/backup/";
        rows.AddDisk(1, disk->serial());
        rows.AddDisk(2, kAwayDisk);
        // Task 9 is on the away disk and older than all three on-disk tasks; its one-byte a.txt
        // has no copy anywhere.
        rows.AddTask(9, "2024-04-01 09:00:00", kAwayDisk, source, "/media/away/backup/");
        rows.AddFile(9, "/", "a.txt", 1, "2022-12-12 12:12:12");
        for (int i = 0; i < 3; ++i) {
            rows.AddTask(i + 1, kTasks[i], disk->serial(), source, target);
            // Tasks 1 and 2 place their copy in the versions folder named after the task time with
            // colons turned into dots. Task 3, the newest, is in the mirror.
            const QString place =
                i == 2 ? QString()
                       : "Quorvel.Versions/" + QString(kTasks[i]).replace(':', '.') + "/";
            const QString copy = target + place + "BackupDisk" + source + "/a.txt";
            // Sizes 1000, 2000 and 3000 bytes, filled with '1', '2' and '3', so each version can
            // be told apart by size and by content.
            test::WriteFile(copy, 1000 * (i + 1), char('1' + i));
            test::SetMtime(copy, Local(kFileTimes[i]));
            rows.AddFile(i + 1, "/", "a.txt", 1000 * (i + 1), kFileTimes[i]);
        }
        // b.txt belongs to task 1 only and lies in the mirror, so it is restored for every --at
        // from the first task on.
        const QString b = target + "BackupDisk" + source + "/sub/b.txt";
        test::WriteFile(b, 77, 'b');
        test::SetMtime(b, Local(kFileTimes[0]));
        rows.AddFile(1, "/sub/", "b.txt", 77, kFileTimes[0]);
        return true;
    }
    // Takes a zero-based index into kTasks and builds the same path Make wrote, so Version(2) is
    // the mirror copy.
    QString Version(int task) const {
        return target +
               (task == 2 ? QString()
                          : "Quorvel.Versions/" + QString(kTasks[task]).replace(':', '.') + "/") +
               "BackupDisk" + source + "/a.txt";
    }
    ProgramResult Cli(const QStringList& arguments) const {
        return test::RunProgram(kCli, arguments, catalogue.folder.path());
    }
};

} // namespace

class TestCliVersions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void restoreAtEachTaskTime();
    void restoreAtRefusesABadTime();
    void versionsAsTextAndJson();
    void verifyChecksTheVersions();
    void versionsAreReadSafely();
    void threeBackupsBackAsOfEachTask_data();
    void threeBackupsBackAsOfEachTask();

private:
    // Created afresh in init and pointed to by XDG_RUNTIME_DIR, so each test function starts with
    // an empty runtime directory.
    std::unique_ptr<QTemporaryDir> runtime_;
    std::optional<test::ScopedEnv> runtimeEnv_;
};

void TestCliVersions::init() {
    QVERIFY(QFileInfo(kCli).isExecutable());
    runtime_ = std::make_unique<QTemporaryDir>();
    runtimeEnv_.emplace("XDG_RUNTIME_DIR", QFile::encodeName(runtime_->path()));
}

void TestCliVersions::cleanup() {
    // The variable is restored before the directory is deleted, so it never names a removed
    // folder.
    runtimeEnv_.reset();
    runtime_.reset();
}

void TestCliVersions::restoreAtEachTaskTime() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    ThreeVersions versions;
    QVERIFY(versions.Make());
    const QString a = versions.source + "/a.txt";
    const QString b = versions.source + "/sub/b.txt";
    // Restoring at exactly a task's time must give that task's copy, with the same bytes and
    // modification time as the copy on the disk.
    for (int i = 0; i < 3; ++i) {
        const ProgramResult run =
            versions.Cli({"restore", "--at", kTasks[i], "--overwrite", "always"});
        QVERIFY2(run.exitCode == 0, run.Describe());
        const test::FileState restored = test::ReadFileState(a);
        QCOMPARE(restored, test::ReadFileState(versions.Version(i)));
        QCOMPARE(restored.content.size(), 1000 * (i + 1));
        QCOMPARE(restored.mtime, Local(kFileTimes[i]).toSecsSinceEpoch());
        QVERIFY(QFileInfo::exists(b));
    }
    // Without --at: the newest; at a date before the first task on the disk
    // only the away disk's copy, which is skipped.
    QVERIFY(QFile::remove(a));
    QVERIFY(QFile::remove(b));
    // Without --at the newest version is taken: 3000 bytes from task 3.
    const ProgramResult newest = versions.Cli({"restore", versions.source + "/a.txt"});
    QVERIFY2(newest.exitCode == 0, newest.Describe());
    QCOMPARE(test::ReadFileState(a).content.size(), 3000);
    QVERIFY(QFile::remove(a));
    // This time lies after the away disk's task but before the first on-disk task, so only the
    // away copy applies. It is skipped with exit code 1 and a.txt is not written.
    const ProgramResult away = versions.Cli({"restore", "--at", "2024-04-30"});
    QCOMPARE(away.exitCode, 1);
    QVERIFY2(away.out.contains("此磁盘没有连接在系统中，跳过其上的 1 个文件"), away.Describe());
    QVERIFY(!QFileInfo::exists(a));
    // Before every task there is nothing to restore: exit code 2 and a message on stderr.
    const ProgramResult before = versions.Cli({"restore", "--at", "2024-03-01"});
    QCOMPARE(before.exitCode, 2);
    QVERIFY2(before.err.contains("这个时间以前没有备份过可恢复的文件。"), before.Describe());
    // A path that no task ever backed up is refused with exit code 4.
    const ProgramResult notYet = versions.Cli({"restore", "--at", kTasks[0], b + "x"});
    QCOMPARE(notYet.exitCode, 4);
}

void TestCliVersions::restoreAtRefusesABadTime() {
    // No volume is needed: the time is rejected before anything in the catalogue is looked up.
    test::PreparedCatalogue catalogue;
    // An impossible month, a word instead of a time, and an ISO 'T' separator are each refused.
    for (const QString& bad :
         {QString("2024-13-01"), QString("昨天"), QString("2024-05-01T10:00")}) {
        const ProgramResult run =
            test::RunProgram(kCli, {"restore", "--at", bad}, catalogue.folder.path());
        QCOMPARE(run.exitCode, 4);
        QVERIFY2(run.err.startsWith("错误：无法识别的时间“" + bad + "”"), run.Describe());
        // The error is exactly one line.
        QCOMPARE(run.err.count('\n'), 1);
    }
}

void TestCliVersions::versionsAsTextAndJson() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    ThreeVersions versions;
    QVERIFY(versions.Make());
    const QString a = versions.source + "/a.txt";
    const QString mount = versions.disk->mountPoint();

    const ProgramResult text = versions.Cli({"versions", a});
    QVERIFY2(text.exitCode == 0, text.Describe());
    // The file's path, then its versions newest first. The away disk's one-byte copy comes last
    // and is shown as not connected.
    QCOMPARE(text.out.split('\n', Qt::SkipEmptyParts),
             (QStringList{a,
                          "  备份于 2024-05-03 10:00:00  3000 字节  修改时间 2023-03-03 03:03:03  "
                          "磁盘编号0001  已连接：" +
                              mount,
                          "  备份于 2024-05-02 10:00:00  2000 字节  修改时间 2023-02-02 02:02:02  "
                          "磁盘编号0001  已连接：" +
                              mount,
                          "  备份于 2024-05-01 10:00:00  1000 字节  修改时间 2023-01-01 01:01:01  "
                          "磁盘编号0001  已连接：" +
                              mount,
                          "  备份于 2024-04-01 09:00:00  1 字节  修改时间 2022-12-12 12:12:12  "
                          "磁盘编号0002  未连接在系统中"}));

    // A folder: each file below it, in path order.
    const ProgramResult folder = versions.Cli({"versions", "--json", versions.source});
    QVERIFY2(folder.exitCode == 0, folder.Describe());
    QJsonParseError error{};
    // A folder argument gives one object per file below it, sorted by path, so a.txt comes before
    // sub/b.txt.
    const QJsonArray files = QJsonDocument::fromJson(folder.out.toUtf8(), &error).array();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(files.size(), 2);
    QCOMPARE(files[0].toObject().value("path").toString(), a);
    QCOMPARE(files[1].toObject().value("path").toString(), versions.source + "/sub/b.txt");
    const QJsonArray list = files[0].toObject().value("versions").toArray();
    QCOMPARE(list.size(), 4);
    // Task and modification times are ISO 8601 with an explicit numeric UTC offset, never 'Z'.
    const QRegularExpression iso("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$");
    for (int i = 0; i < 3; ++i) {
        // The list is newest first, so i = 0 (the oldest on-disk task) is at index 2. The away
        // disk's entry is at index 3.
        const QJsonObject entry = list[2 - i].toObject();
        const QString taskTime = entry.value("taskTime").toString();
        QVERIFY2(iso.match(taskTime).hasMatch(), qPrintable(taskTime));
        QCOMPARE(QDateTime::fromString(taskTime, Qt::ISODate), Local(kTasks[i]));
        QCOMPARE(QDateTime::fromString(entry.value("modified").toString(), Qt::ISODate),
                 Local(kFileTimes[i]));
        QCOMPARE(entry.value("size").toInteger(), 1000 * (i + 1));
        QCOMPARE(entry.value("disk").toInt(), 1);
        QCOMPARE(entry.value("connected").toBool(), true);
        QCOMPARE(entry.value("mountPoint").toString(), mount);
        // Only task 3's copy, which sits in the mirror, is the newest on its disk.
        QCOMPARE(entry.value("newestOnDisk").toBool(), i == 2);
    }
    const QJsonObject away = list[3].toObject();
    QCOMPARE(away.value("disk").toInt(), 2);
    QCOMPARE(away.value("connected").toBool(), false);
    QVERIFY(away.value("mountPoint").isNull());

    const ProgramResult unknown = versions.Cli({"versions", versions.source + "/nothing"});
    QCOMPARE(unknown.exitCode, 4);
    QVERIFY2(unknown.err.contains("备份记录中没有这个文件或文件夹"), unknown.Describe());
}

void TestCliVersions::verifyChecksTheVersions() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    ThreeVersions versions;
    QVERIFY(versions.Make());
    // Limited to disk 1, there are four copies: three versions of a.txt and b.txt. The away disk
    // is left out.
    const ProgramResult good = versions.Cli({"verify", "--disk", "1", "--read"});
    QVERIFY2(good.exitCode == 0, good.Describe());
    QVERIFY2(good.out.contains("检查了 4 个副本，0 个有问题"), good.Describe());

    // Deletes task 1's version. The report names it with its task time so it is not mistaken for
    // the mirror copy.
    QVERIFY(QFile::remove(versions.Version(0)));
    const ProgramResult missing = versions.Cli({"verify", "--disk", "1"});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.out.contains("  副本不存在：" + versions.Version(0) +
                                  "（旧版本，备份于 2024-05-01 10:00:00）\n"),
             missing.Describe());
    QVERIFY2(missing.out.contains("检查了 4 个副本，1 个有问题"), missing.Describe());

    // The register counts the older copies apart from the files.
    const ProgramResult disks = versions.Cli({"disks"});
    // The text listing shows the count of older versions next to the file count; the two older
    // versions are those of tasks 1 and 2.
    QVERIFY2(disks.out.simplified().contains("备份文件数 0（另有旧版本 2 个）"), disks.Describe());
    const ProgramResult json = versions.Cli({"disks", "--json"});
    const QJsonArray list = QJsonDocument::fromJson(json.out.toUtf8()).array();
    // Both registered disks are listed, in order of number. Only disk 1 holds older versions.
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].toObject().value("olderVersions").toInteger(), 2);
    QCOMPARE(list[1].toObject().value("olderVersions").toInteger(), 0);
}

void TestCliVersions::versionsAreReadSafely() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    ThreeVersions versions;
    QVERIFY(versions.Make());
    const QString a = versions.source + "/a.txt";
    // The first task's versions folder is a link to a folder holding a
    // look-alike copy: it is not followed.
    const QString folder = versions.target + "Quorvel.Versions/2024-05-01 10.00.00";
    const QString elsewhere = versions.target + "elsewhere";
    QVERIFY(QDir().rename(folder, elsewhere));
    // The folder is moved away and replaced by a link to it, so the copy behind the link is still
    // correct and only the link causes the refusal.
    QVERIFY(QFile::link(elsewhere, folder));
    const ProgramResult linked = versions.Cli({"restore", "--at", kTasks[0], a});
    // The refused file makes exit code 1, and nothing is written at the source.
    QCOMPARE(linked.exitCode, 1);
    QVERIFY2(linked.out.contains("  " + a + "\n    原因：备份磁盘上的路径中有符号链接"),
             linked.Describe());
    QVERIFY(!QFileInfo::exists(a));
    // A version of another size than recorded is not restored.
    test::WriteFile(versions.Version(1), 10, 'x');
    const ProgramResult resized = versions.Cli({"restore", "--at", kTasks[1], a});
    QCOMPARE(resized.exitCode, 1);
    QVERIFY2(resized.out.contains("副本大小与记录不符（记录 2000 字节，实际 10 字节）"),
             resized.Describe());
    QVERIFY(!QFileInfo::exists(a));
    // After both refusals the source folder is empty, hidden entries included, so no partial or
    // temporary file is left behind.
    QCOMPARE(
        QDir(versions.source).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList());
}

void TestCliVersions::threeBackupsBackAsOfEachTask_data() {
    QTest::addColumn<TestVolume::Kind>("kind");
    QTest::newRow("ext4") << TestVolume::Kind::Ext4;
    QTest::newRow("vfat") << TestVolume::Kind::Vfat;
}

void TestCliVersions::threeBackupsBackAsOfEachTask() {
    QFETCH(TestVolume::Kind, kind);
    BENCH_ON_VOLUME(setup, kind, 64);
    // Binds the volume and the bench made by BENCH_ON_VOLUME on a 64-unit volume of this row's
    // kind.
    auto& [volume, bench] = setup;
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    const QString file = bench.source + "/doc.txt";

    // Three contents of different sizes, each with its own time; each task
    // starts a minute after the one before.
    QList<test::FileState> states;
    QList<QDateTime> starts;
    for (int round = 0; round < 3; ++round) {
        // Sizes 1000, 1300 and 1600 bytes with fill 'a', 'b' and 'c', so every round differs in
        // both size and content.
        test::WriteFile(file, 1000 + 300 * round, char('a' + round));
        test::StampHoursAfter2020(file, 10 + round);
        states.append(test::ReadFileState(file));
        // Each run returns its task's start time, which is kept to build the stored paths and the
        // --at times below.
        starts.append(bench.Run(60 * round));
    }
    // One log row per task: each of the three backups copied the changed file.
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"3"});

    // On the disk: the newest in the mirror, the older two below their tasks.
    QCOMPARE(test::ReadFileState(target + BackupDiskPathOf(file)), states[2]);
    for (int round = 0; round < 2; ++round) {
        // For rounds 0 and 1 the stored path, built from the task's start time, must fall under
        // the versions folder.
        const QString stored =
            target + StoredPathOf(file, false, FormatCatalogueTime(starts[round]));
        QVERIFY2(stored.contains("/Quorvel.Versions/"), qPrintable(stored));
        QCOMPARE(test::ReadFileState(stored).content, states[round].content);
    }

    const ProgramResult listed = test::RunProgram(kCli, {"versions", file}, bench.folder.path());
    QVERIFY2(listed.exitCode == 0, listed.Describe());
    // Each task's start time, to the second, appears in the listing.
    for (const QDateTime& start : std::as_const(starts))
        QVERIFY2(listed.out.contains(start.toString("yyyy-MM-dd hh:mm:ss")), listed.Describe());

    // As of each task's start, and as of a moment between two tasks.
    for (int round = 0; round < 3; ++round) {
        // Both the task's start and 30 seconds later, which is before the next task a minute on,
        // must give back that round's content and time.
        for (const QDateTime& at : {starts[round], starts[round].addSecs(30)}) {
            QVERIFY(QFile::remove(file));
            const ProgramResult restored = test::RunProgram(
                kCli, {"restore", "--at", at.toString("yyyy-MM-dd hh:mm:ss")}, bench.folder.path());
            QVERIFY2(restored.exitCode == 0, restored.Describe());
            QCOMPARE(test::ReadFileState(file), states[round]);
        }
    }
}

QTEST_GUILESS_MAIN(TestCliVersions)
#include "tst_cliversions.moc"
