// quorvel-cli verify, disks and status through the real executable, on real
// volumes: a deleted, a truncated and a retimed copy are found; FAT's coarse
// times are no finding; the disk list as text and JSON; the status.
#include "BackupBench.h"
#include "ProgramProcess.h"
#include "ScopedEnv.h"
#include "TestVolumes.h"
#include "catalogue/BackupPaths.h"
#include "engine/TextForms.h"
#include "platform/Volumes.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace quorvel;
using test::ProgramResult;
using test::TestVolume;

namespace {

// Path to the command-line executable under test; every test runs it as a separate process rather
// than calling its code directly.
const QString kCli = QStringLiteral(QUORVEL_CLI_EXECUTABLE);

// Six files backed up onto one disk; their times have odd seconds.
struct BackedUp {
    // The bench supplies the source folder and the catalogue folder that Cli passes to every run,
    // and it performs the backups.
    test::BackupBench bench;
    std::unique_ptr<TestVolume> disk;
    QString target;

    // Fills the source, backs it up onto a fresh 64-unit volume of the given kind and reports
    // success only when the log holds exactly six rows, one per file.
    bool Make(TestVolume::Kind kind) {
        // A null volume means this kind cannot be created here; Make then returns false and the
        // calling test fails at its QVERIFY.
        disk = kind == TestVolume::Kind::Vfat ? TestVolume::Vfat(64) : TestVolume::Ext4(64);
        if (!disk)
            return false;
        // Adds 61 seconds per file, so the first file's time ends in :08 and the second's in :09.
        // The odd seconds cannot be stored exactly on FAT, which keeps times in two-second steps.
        int second = 0;
        for (const char* name : {"a.txt", "b.bin", "c.txt", "d.txt", "sub/e.txt", "sub/f.txt"}) {
            const QString path = bench.source + "/" + name;
            // Each file is 5000 bytes filled with the first character of its name, so the whole
            // backup is 6 × 5000 = 30000 bytes.
            test::WriteFile(path, 5000, name[0]);
            test::SetMtime(path,
                           QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)).addSecs(second += 61));
        }
        target = disk->mountPoint() + "/backup/";
        bench.Target(target);
        bench.Run();
        return bench.Rows("SELECT COUNT(*) FROM BackupLog") == QStringList{"6"};
    }
    // Path of a file's copy in the disk's mirror; name is relative to the source folder.
    QString Copy(const QString& name) const { return bench.Mirror(target) + name; }
    ProgramResult Cli(const QStringList& arguments) const {
        // Runs the executable against the bench's folder and returns its exit code and its output
        // streams.
        return test::RunProgram(kCli, arguments, bench.folder.path());
    }
};

bool Available(TestVolume::Kind kind) {
    return TestVolume::Available(kind);
}

} // namespace

class TestCliVerify : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void findsMissingAndDifferentCopies();
    void damagedCopyIsListedAndSetAside();
    void fatTimesAreNoFinding();
    void diskListAsTextAndJson();
    void status();

private:
    // Created afresh in init and pointed to by XDG_RUNTIME_DIR, so each test function starts with
    // an empty runtime directory.
    std::unique_ptr<QTemporaryDir> runtime_;
    std::optional<test::ScopedEnv> runtimeEnv_;
};

void TestCliVerify::init() {
    QVERIFY(QFileInfo(kCli).isExecutable());
    runtime_ = std::make_unique<QTemporaryDir>();
    // The variable is set only after the directory exists, so no run ever sees it name a missing
    // directory.
    runtimeEnv_.emplace("XDG_RUNTIME_DIR", QFile::encodeName(runtime_->path()));
}

void TestCliVerify::cleanup() {
    // The variable is restored before the directory is deleted; the reverse order would leave it
    // naming a removed folder for a moment.
    runtimeEnv_.reset();
    runtime_.reset();
}

void TestCliVerify::findsMissingAndDifferentCopies() {
    if (!Available(TestVolume::Kind::Ext4))
        QSKIP("needs ext4 test volumes");
    BackedUp backup;
    QVERIFY(backup.Make(TestVolume::Kind::Ext4));

    // The plain check, the reading check and the check of disk 1 alone must each find all six
    // copies intact and exit 0.
    for (const QStringList& arguments : {QStringList{"verify"}, QStringList{"verify", "--read"},
                                         QStringList{"verify", "--disk", "1"}}) {
        const ProgramResult intact = backup.Cli(arguments);
        QVERIFY2(intact.exitCode == 0, intact.Describe());
        QVERIFY2(intact.out.contains("）：检查了 6 个副本，0 个有问题"), intact.Describe());
    }

    // One copy deleted, one cut short, one with another modification time.
    QVERIFY(QFile::remove(backup.Copy("a.txt")));
    // Shrinks the copy from 5000 to 100 bytes; the expected line reports both sizes.
    QVERIFY(QFile(backup.Copy("b.bin")).resize(100));
    test::SetMtime(backup.Copy("sub/e.txt"), QDateTime(QDate(2022, 1, 1), QTime(0, 0)));
    // Exit code 1 means copies were checked and problems were found. Here that is three problems,
    // one line each after the disk's summary line.
    for (const QStringList& arguments : {QStringList{"verify"}, QStringList{"verify", "--read"}}) {
        const ProgramResult run = backup.Cli(arguments);
        QVERIFY2(run.exitCode == 1, run.Describe());
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0],
                 "磁盘编号0001（" + backup.disk->mountPoint() + "）：检查了 6 个副本，3 个有问题");
        QCOMPARE(lines[1], "  副本不存在：" + backup.Copy("a.txt"));
        QCOMPARE(lines[2],
                 "  副本大小不符：" + backup.Copy("b.bin") + "（记录 5000 字节，实际 100 字节）");
        // The recorded time is matched only by its date prefix, because its clock part comes from
        // the 61-second steps in Make.
        QVERIFY2(lines[3].startsWith("  副本修改时间不符：" + backup.Copy("sub/e.txt") +
                                     "（记录 2021-03-04 "),
                 qPrintable(lines[3]));
        QVERIFY2(lines[3].endsWith("，实际 2022-01-01 00:00:00）"), qPrintable(lines[3]));
    }

    // No such disk; a disk that is not there.
    const ProgramResult other = backup.Cli({"verify", "--disk", "2"});
    // Asking for a disk number the register lacks is a usage error with exit code 4, reported on
    // stderr.
    QVERIFY2(other.exitCode == 4, other.Describe());
    QVERIFY2(other.err.contains("磁盘登记中没有编号为0002的磁盘"), other.Describe());
    backup.disk->Unmount();
    const ProgramResult away = backup.Cli({"verify"});
    // Exit code 2 means a disk was away. Its six copies are counted as not checked rather than as
    // problems.
    QVERIFY2(away.exitCode == 2, away.Describe());
    QVERIFY2(away.out.contains("磁盘编号0001：未连接在系统中，没有检查其上的 6 个副本"),
             away.Describe());
}

// A copy whose content changed but not its size or time: only --read finds
// it, lists it, moves it into Quorvel.Damaged and drops its row, so the
// next backup copies the file again and the disk checks clean.
void TestCliVerify::damagedCopyIsListedAndSetAside() {
    if (!Available(TestVolume::Kind::Ext4))
        QSKIP("needs ext4 test volumes");
    BackedUp backup;
    QVERIFY(backup.Make(TestVolume::Kind::Ext4));
    const QString copy = backup.Copy("sub/f.txt");
    const QDateTime written = QFileInfo(copy).lastModified();
    const QByteArray original = test::ReadAll(copy);
    QByteArray damaged = original;
    // Flips the lowest bit of one byte in the middle of the copy. The size stays 5000 bytes, and
    // the time is restored below, so only a content read can notice the change.
    damaged[2500] = char(damaged[2500] ^ 1);
    test::WriteAll(copy, damaged);
    test::SetMtime(copy, written);

    // Without --read only size and time are compared, so the altered copy passes and the exit code
    // is 0.
    const ProgramResult quick = backup.Cli({"verify"}); // without --read nothing is read
    QVERIFY2(quick.exitCode == 0, quick.Describe());
    const ProgramResult run = backup.Cli({"verify", "--read"});
    QVERIFY2(run.exitCode == 1, run.Describe());
    // The damaged copy keeps its path on the backup disk, but below the damaged folder in the
    // target.
    const QString aside =
        backup.target + "Quorvel.Damaged/" + BackupDiskPathOf(backup.bench.source + "/sub/f.txt");
    QCOMPARE(run.out.split('\n', Qt::SkipEmptyParts),
             (QStringList{"磁盘编号0001（" + backup.disk->mountPoint() +
                              "）：检查了 6 个副本，1 个有问题",
                          "  副本已损坏：内容与备份时不同：" + copy,
                          "    损坏的副本已移到 " + aside + "，下次备份时将重新复制这个文件"}));
    QCOMPARE(test::ReadAll(aside), damaged);
    QVERIFY(!QFile::exists(copy));
    QVERIFY(backup.bench.WorkLog().contains("损坏的副本已移到 " + aside));

    // A second backup finds the file's row gone and copies it again, so the original bytes return
    // and a reading check is clean.
    backup.bench.Run(2);
    QCOMPARE(test::ReadAll(copy), original);
    const ProgramResult again = backup.Cli({"verify", "--read"});
    QVERIFY2(again.exitCode == 0, again.Describe());
}

void TestCliVerify::fatTimesAreNoFinding() {
    if (!Available(TestVolume::Kind::Vfat))
        QSKIP("needs FAT test volumes");
    BackedUp backup;
    QVERIFY(backup.Make(TestVolume::Kind::Vfat));
    // Even with --read, the times FAT rounded to two seconds must not be reported as differing.
    const ProgramResult run = backup.Cli({"verify", "--read"});
    QVERIFY2(run.exitCode == 0, run.Describe());
    QVERIFY2(run.out.contains("检查了 6 个副本，0 个有问题"), run.Describe());
}

void TestCliVerify::diskListAsTextAndJson() {
    if (!Available(TestVolume::Kind::Ext4))
        QSKIP("needs ext4 test volumes");
    BackedUp backup;
    QVERIFY(backup.Make(TestVolume::Kind::Ext4));
    const QString serial = SerialDisplayText(backup.disk->serial());

    const ProgramResult text = backup.Cli({"disks"});
    QVERIFY2(text.exitCode == 0, text.Describe());
    const QStringList lines = text.out.split('\n', Qt::SkipEmptyParts);
    // The text listing of the one disk has nine non-empty lines. Only the number, the state, the
    // serial, the file count and the total size are compared.
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines[0], QString("磁盘编号：0001"));
    QCOMPARE(lines[1].simplified(), "状态 " + backup.disk->mountPoint());
    QCOMPARE(lines[2].simplified(), "磁盘序列号 " + serial);
    QCOMPARE(lines[5].simplified(), QString("备份文件数 6"));
    // 30000 is six files of 5000 bytes each; both sides go through simplified() so the padding of
    // columns does not matter.
    QCOMPARE(lines[6].simplified(), "全部备份文件大小 " + SizeText(30000).simplified());

    // Returns an empty array on a failed run or bad JSON, so the size checks below fail cleanly
    // instead of reading a missing element.
    const auto json = [&] {
        const ProgramResult run = backup.Cli({"disks", "--json"});
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
        return run.exitCode == 0 && error.error == QJsonParseError::NoError ? document.array()
                                                                            : QJsonArray{};
    };
    QJsonArray disks = json();
    QCOMPARE(disks.size(), 1);
    QJsonObject disk = disks.first().toObject();
    QCOMPARE(disk.value("number").toInt(), 1);
    QCOMPARE(disk.value("label").toString(), QString("0001"));
    QCOMPARE(disk.value("serial").toString(), serial);
    QCOMPARE(disk.value("mountPoint").toString(), backup.disk->mountPoint());
    QCOMPARE(disk.value("files").toInt(), 6);
    QCOMPARE(disk.value("backupBytes").toInteger(), 30000);
    QVERIFY(disk.value("diskBytes").toInteger() > disk.value("usedBytes").toInteger());
    // A single backup has run, so the first and last backup times are the same.
    QCOMPARE(disk.value("firstBackup").toString(), disk.value("lastBackup").toString());

    // After unmounting, the disk stays in the register with a null mount point and the
    // not-connected state.
    backup.disk->Unmount();
    disks = json();
    QCOMPARE(disks.size(), 1);
    disk = disks.first().toObject();
    QVERIFY(disk.value("mountPoint").isNull());
    QCOMPARE(disk.value("state").toString(), QString("notConnected"));
    QCOMPARE(disk.value("stateText").toString(), QString("未连接在系统中"));
}

void TestCliVerify::status() {
    if (!Available(TestVolume::Kind::Ext4))
        QSKIP("needs ext4 test volumes");
    BackedUp backup;
    QVERIFY(backup.Make(TestVolume::Kind::Ext4));
    const ProgramResult run = backup.Cli({"status"});
    QVERIFY2(run.exitCode == 0, run.Describe());
    // The output's fixed opening: source, target, disk with its serial and mount point, the
    // default daily policy, the retry rule and the last task's six files.
    const QString expected =
        "备份源：\n  " + backup.bench.source + "\n备份目标：" + backup.target +
        "\n目标磁盘：编号0001，序列号 " + SerialDisplayText(backup.disk->serial()) +
        "，现在连接在 " + backup.disk->mountPoint() +
        "\n备份策略：\n  默认备份策略:\n    每天 00时00分定时备份\n"
        "备份失败的文件：延时备份：每隔 10 秒尝试一次，共试 3 次\n上次备份任务：\n"
        "  本次成功备份 6 个文件\n";
    QVERIFY2(run.out.startsWith(expected), run.Describe());
    // The next backup time varies with the clock, so only its label and the midnight time are
    // checked.
    QVERIFY2(run.out.contains("\n下次备份时间：") && run.out.contains(" 00:00（"), run.Describe());
    // The timer's state last, and how to enable it while it is off.
    const QString timer = run.out.section("\n定时器（quorvel-backup.timer）：", 1);
    QVERIFY2(timer.startsWith("已启用") ||
                 (timer.startsWith("未启用") &&
                  timer.contains("systemctl --user enable --now quorvel-backup.timer")),
             run.Describe());
}

QTEST_GUILESS_MAIN(TestCliVerify)
#include "tst_cliverify.moc"
