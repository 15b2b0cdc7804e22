// quorvel-cli backup through the real executables, on real volumes: a backup
// from the stored settings, the exit status of runs that end short, SIGTERM
// in the middle of a copy, the instance lock refusing a second writer, and a
// backup handed to a running desktop program.
#include "BackupBench.h"
#include "ProgramProcess.h"
#include "ScopedEnv.h"
#include "TestVolumes.h"
#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueStore.h"
#include "config/SettingsStore.h"
#include "engine/InstanceChannel.h"
#include "engine/TargetTree.h"
#include "platform/CopyFileAt.h"
#include "platform/InstanceLock.h"
#include "platform/PathCodec.h"
#include "platform/ProgramFolderLock.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace quorvel;
using test::ProgramProcess;
using test::ProgramResult;
using test::TestVolume;

namespace {

const QString kCli = QStringLiteral(QUORVEL_CLI_EXECUTABLE);
const QString kDesktop = QStringLiteral(QUORVEL_EXECUTABLE);

// Each way a run can end short, set up on a bench.
enum class Case { TargetNotSet, TargetNotFound, NothingToBackUp, FileLargerThanDisk, TargetFull };

qint64 FileSize(const QString& path) {
    return QFileInfo(path).size();
}

// A source file of size bytes that reads as zeros and takes no room.
void WriteSparseFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));
}

} // namespace

Q_DECLARE_METATYPE(Case)

class TestCliBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void backupFromTheStoredSettings();
    void endsShort_data();
    void endsShort();
    void sigtermStopsTheRunInOrder();
    void secondWriterIsRefused();
    void oneWriterPerProgramFolderWhateverTheRuntimeFolder();
    void ifDueBacksUpOnlyWhenTheScheduleOwesOne_data();
    void ifDueBacksUpOnlyWhenTheScheduleOwesOne();
    void backupIsHandedToTheRunningDesktop();
    void desktopOnAnotherProgramFolderIsNotAskedToBackUp();

private:
    ProgramResult Cli(const QStringList& arguments, const test::BackupBench& bench) {
        return test::RunProgram(kCli, arguments, bench.folder.path());
    }

    std::unique_ptr<QTemporaryDir> runtime_;
    std::optional<test::ScopedEnv> runtimeEnv_;
};

// Every test has a runtime folder of its own: the instance lock and the
// channel are private to it.
void TestCliBackup::init() {
    QVERIFY(QFileInfo(kCli).isExecutable());
    runtime_ = std::make_unique<QTemporaryDir>();
    QVERIFY(runtime_->isValid());
    runtimeEnv_.emplace("XDG_RUNTIME_DIR", QFile::encodeName(runtime_->path()));
}

void TestCliBackup::cleanup() {
    runtimeEnv_.reset();
    runtime_.reset();
}

void TestCliBackup::backupFromTheStoredSettings() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    auto volume = TestVolume::Ext4(64);
    QVERIFY(volume);
    test::BackupBench bench;
    test::WriteFile(bench.source + "/a.txt", 1000, 'a');
    test::WriteFile(bench.source + "/sub/b.bin", 300000, 'b');
    test::WriteFile(bench.source + "/sub/empty", 0, 'c');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);

    const ProgramResult first = Cli({"backup", "--progress=plain"}, bench);
    QVERIFY2(first.exitCode == 0, first.Describe());
    QVERIFY2(first.out.startsWith("本次成功备份 3 个文件\n总大小 "), first.Describe());
    QVERIFY2(first.out.contains("备份时间: \n"), first.Describe());
    // Plain progress: the run's own lines, on standard error only.
    QVERIFY2(first.err.contains("备份 成功 " + bench.source + "/sub/b.bin"), first.Describe());
    QVERIFY(!first.out.contains("备份 成功"));

    // The same records, copies, catalogue copy and work log as "立即备份".
    QCOMPARE(bench.Rows("SELECT FileName FROM BackupLog ORDER BY FileName"),
             (QStringList{"a.txt", "b.bin", "empty"}));
    QCOMPARE(bench.Rows("SELECT DiskMarkSN FROM DiskInfo"), QStringList{"1"});
    QCOMPARE(test::FilesBelow(bench.Mirror(target)),
             (QStringList{"a.txt", "sub/b.bin", "sub/empty"}));
    QCOMPARE(test::ReadAll(bench.Mirror(target) + "sub/b.bin"),
             test::ReadAll(bench.source + "/sub/b.bin"));
    QVERIFY(QFileInfo::exists(target + kCatalogueCopyName));
    const QString log = bench.WorkLog();
    for (const char* line : {"文件备份开始", "文件备份结束", "当前磁盘备份信息统计完成",
                             "本次成功备份 3 个文件", "--------------------------------------"})
        QVERIFY2(log.contains(QString::fromUtf8(line)), line);
    const QString start = first.out.section("备份时间: \n", 1).trimmed();
    QCOMPARE(bench.Rows("SELECT DISTINCT BackupTime FROM TaskLog"), QStringList{start});

    // Nothing changed: nothing to copy, still a complete run.
    QTest::qWait(1100); // another start time
    const ProgramResult again = Cli({"backup"}, bench);
    QVERIFY2(again.exitCode == 0, again.Describe());
    QVERIFY2(again.out.startsWith("本次成功备份 0 个文件\n"), again.Describe());
    QVERIFY2(again.err.isEmpty(), again.Describe()); // no terminal, no progress
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"3"});
}

void TestCliBackup::endsShort_data() {
    QTest::addColumn<Case>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error"); // on standard error
    QTest::newRow("target not set") << Case::TargetNotSet << 2 << "错误：目标文件夹未设置!!!";
    QTest::newRow("target disk not found")
        << Case::TargetNotFound << 2 << "错误：未搜索到目标磁盘，无法备份!!!";
    QTest::newRow("no file in the sources")
        << Case::NothingToBackUp << 2 << "错误：源文件夹未设置或源文件夹无文件";
    QTest::newRow("a file larger than the disk") << Case::FileLargerThanDisk << 1 << "";
    QTest::newRow("target full") << Case::TargetFull << 1 << "错误：备份磁盘已写满!";
}

void TestCliBackup::endsShort() {
    QFETCH(Case, kind);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    auto volume = TestVolume::Ext4(24);
    QVERIFY(volume);
    test::BackupBench bench;
    const QString target = volume->mountPoint() + "/backup/";
    switch (kind) {
    case Case::TargetNotSet:
    case Case::TargetNotFound:
        test::WriteFile(bench.source + "/a.txt", 100, 'a');
        break;
    case Case::NothingToBackUp:
        break;
    case Case::FileLargerThanDisk:
        test::WriteFile(bench.source + "/a.txt", 100, 'a');
        WriteSparseFile(bench.source + "/huge.img", qint64(40) << 20);
        break;
    case Case::TargetFull:
        for (const char* name : {"1.bin", "2.bin", "3.bin", "4.bin", "5.bin", "6.bin"})
            test::WriteFile(bench.source + "/" + name, 4 << 20, name[0]);
        break;
    }
    bench.Target(target);
    if (kind == Case::TargetNotSet)
        bench.properties.asDestinationDirectory.clear();
    if (kind == Case::TargetNotFound)
        bench.properties.DestinationSerialNumber = qint32(test::RandomSerial());
    SaveSettings(bench.properties);

    const ProgramResult run = Cli({"backup"}, bench);
    QVERIFY2(run.exitCode == exitCode, run.Describe());
    if (!error.isEmpty())
        QVERIFY2(run.err.contains(error), run.Describe());
    switch (kind) {
    case Case::TargetNotSet:
    case Case::TargetNotFound:
    case Case::NothingToBackUp:
        // No pass got through: no summary, no catalogue copy.
        QVERIFY2(run.out.isEmpty(), run.Describe());
        QVERIFY(!QFileInfo::exists(target + kCatalogueCopyName));
        QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"0"});
        break;
    case Case::FileLargerThanDisk:
        QVERIFY2(run.out.contains("本次成功备份 1 个文件"), run.Describe());
        QVERIFY2(run.out.contains("未能备份的文件（1 个）：\n  " + bench.source + "/huge.img（"),
                 run.Describe());
        QCOMPARE(bench.Rows("SELECT FileName FROM BackupLog"), QStringList{"a.txt"});
        break;
    case Case::TargetFull: {
        // What was copied stays recorded, and the full disk has the catalogue.
        const QStringList recorded = bench.Rows("SELECT FileName FROM BackupLog");
        QVERIFY2(!recorded.isEmpty() && recorded.size() < 6, run.Describe());
        QVERIFY2(run.out.contains(QString("本次成功备份 %1 个文件").arg(recorded.size())),
                 run.Describe());
        QCOMPARE(test::FilesBelow(bench.Mirror(target)).size(), recorded.size());
        QVERIFY(QFileInfo::exists(target + kCatalogueCopyName));
        break;
    }
    }
}

void TestCliBackup::sigtermStopsTheRunInOrder() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    auto volume = TestVolume::Ext4(1400);
    QVERIFY(volume);
    test::BackupBench bench;
    // Two sources: the small files are walked first, then the large one.
    const QString small = bench.sourceDir.path() + "/small";
    const QString large = bench.sourceDir.path() + "/large";
    test::WriteFile(small + "/a.txt", 1000, 'a');
    test::WriteFile(small + "/b.txt", 2000, 'b');
    WriteSparseFile(large + "/big.img", qint64(1) << 30);
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    bench.properties.asSourceDirectory = ">" + small + "|>" + large + "|";
    SaveSettings(bench.properties);
    const QString mirror = target + BackupDiskFolderOf(large) + "large/";
    const QString temporaries = target + TargetTree::kTemporaryFolder;

    ProgramProcess run(kCli, {"backup"}, bench.folder.path());
    // Once the large file's copy is under way, SIGTERM: a temporary larger
    // than both small files together (theirs pass through the same folder).
    const auto copying = [&] {
        const QDir folder(temporaries);
        for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::Hidden))
            if (IsCopyTemporaryName(EncodePath(file.fileName())) && file.size() > 3000)
                return true;
        return false;
    };
    QVERIFY2(QTest::qWaitFor([&] { return copying() || !run.Running(); }, 60000),
             qPrintable(run.Err()));
    QVERIFY2(run.Running(), qPrintable(run.Out() + run.Err()));
    run.Signal(SIGTERM);
    QVERIFY(run.Finish());
    QVERIFY2(run.ExitCode() == 3, qPrintable(run.Out() + run.Err()));

    // The file in flight is neither recorded nor left half-written; what was
    // copied before is recorded, and the catalogue copy is on the target.
    QCOMPARE(bench.Rows("SELECT FileName FROM BackupLog ORDER BY FileName"),
             (QStringList{"a.txt", "b.txt"}));
    QCOMPARE(test::FilesBelow(mirror), QStringList{});
    QCOMPARE(test::FilesBelow(temporaries), QStringList{});
    QVERIFY(QFileInfo::exists(target + kCatalogueCopyName));
    const QString out = run.Out();
    QVERIFY2(out.startsWith("本次成功备份 2 个文件\n"), qPrintable(out));
    QVERIFY2(out.contains(large + "/big.img（中止）"), qPrintable(out));
    QVERIFY2(run.Err().contains("备份已中止"), qPrintable(run.Err()));
    QVERIFY(bench.WorkLog().contains("备份 中止 " + large + "/big.img"));
}

void TestCliBackup::secondWriterIsRefused() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    auto volume = TestVolume::Ext4(64);
    QVERIFY(volume);
    test::BackupBench bench;
    for (int i = 0; i < 20; ++i)
        test::WriteFile(bench.source + QString("/f%1.txt").arg(i), 1000, char('a' + i));
    bench.Target(volume->mountPoint() + "/backup/");

    // A command-line backup, held still while it holds the lock.
    ProgramProcess first(kCli, {"backup"}, bench.folder.path());
    QVERIFY(QTest::qWaitFor(
        [&] { return InstanceLock::Holder() == kCommandLineBackupHolder || !first.Running(); },
        30000));
    first.Signal(SIGSTOP);
    QVERIFY2(first.Running(), qPrintable(first.Out() + first.Err()));
    const QString catalogue = bench.folder.file(kCatalogueFileName);
    const QDateTime catalogueTime = QFileInfo(catalogue).lastModified();
    const qint64 catalogueSize = FileSize(catalogue);

    // A second command-line backup is refused at once.
    const ProgramResult second = Cli({"backup"}, bench);
    QVERIFY2(second.exitCode == 4, second.Describe());
    QVERIFY2(second.err.contains("另一个命令行备份任务（quorvel-cli backup）正在进行"),
             second.Describe());
    QVERIFY2(second.out.isEmpty(), second.Describe());

    // The desktop program says so in its window and writes nothing.
    {
        ProgramProcess desktop(kDesktop, {}, bench.folder.path(), true);
        QVERIFY2(QTest::qWaitFor([&] { return desktop.Err().contains("quorvel-cli"); }, 30000),
                 qPrintable(desktop.Err()));
        QVERIFY(desktop.Err().contains("命令行程序 quorvel-cli 正在执行备份任务。"));
        QVERIFY(desktop.Running()); // its message box is up
    }
    QCOMPARE(QFileInfo(catalogue).lastModified(), catalogueTime);
    QCOMPARE(FileSize(catalogue), catalogueSize);
    QVERIFY(!InstanceListening(200));

    // The first one goes on to its end.
    first.Signal(SIGCONT);
    QVERIFY(first.Finish());
    QVERIFY2(first.ExitCode() == 0, qPrintable(first.Out() + first.Err()));
    QVERIFY(first.Out().startsWith("本次成功备份 20 个文件\n"));
}

// Processes started with different runtime folders share no instance lock
// and no channel: the lock inside the program folder still keeps a second
// writer of the same catalogue out, and says who holds it.
void TestCliBackup::oneWriterPerProgramFolderWhateverTheRuntimeFolder() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    QVERIFY(QFileInfo(kDesktop).isExecutable());
    auto volume = TestVolume::Ext4(64);
    QVERIFY(volume);
    test::BackupBench bench;
    for (int i = 0; i < 20; ++i)
        test::WriteFile(bench.source + QString("/f%1.txt").arg(i), 1000, char('a' + i));
    bench.Target(volume->mountPoint() + "/backup/");
    const QString catalogue = bench.folder.file(kCatalogueFileName);
    QTemporaryDir otherRuntime;
    QVERIFY(otherRuntime.isValid());
    const auto holder = [&] { return ProgramFolderLock::HolderOf(bench.folder.path()); };

    // A command-line backup, held still while it holds the lock.
    ProgramProcess first(kCli, {"backup"}, bench.folder.path());
    QVERIFY(QTest::qWaitFor(
        [&] { return holder().program == "quorvel-cli backup" || !first.Running(); }, 30000));
    first.Signal(SIGSTOP);
    QVERIFY2(first.Running(), qPrintable(first.Out() + first.Err()));
    QCOMPARE(holder().pid, first.pid());
    const QDateTime catalogueTime = QFileInfo(catalogue).lastModified();
    {
        test::ScopedEnv elsewhere("XDG_RUNTIME_DIR", QFile::encodeName(otherRuntime.path()));
        const ProgramResult second = Cli({"backup"}, bench);
        QVERIFY2(second.exitCode == 4, second.Describe());
        QVERIFY2(second.err.contains(QString("另一个命令行备份任务（quorvel-cli backup）正在进行"
                                             "（进程 %1）")
                                         .arg(first.pid())),
                 second.Describe());
        QVERIFY2(second.out.isEmpty(), second.Describe());

        ProgramProcess desktop(kDesktop, {}, bench.folder.path(), true);
        QVERIFY2(
            QTest::qWaitFor([&] { return desktop.Err().contains("正在使用程序文件夹"); }, 30000),
            qPrintable(desktop.Err()));
        QVERIFY(desktop.Err().contains(QString("quorvel-cli backup（进程 %1）").arg(first.pid())));
        QVERIFY(desktop.Running()); // its message box is up
    }
    QCOMPARE(QFileInfo(catalogue).lastModified(), catalogueTime);
    first.Signal(SIGCONT);
    QVERIFY(first.Finish());
    QVERIFY2(first.ExitCode() == 0, qPrintable(first.Out() + first.Err()));

    // The desktop program holds the lock for its life; a command line with
    // another runtime folder cannot hand it the backup and is refused.
    ProgramProcess desktop(kDesktop, {}, bench.folder.path(), true);
    QVERIFY2(QTest::qWaitFor([&] { return InstanceListening(200) || !desktop.Running(); }, 60000),
             qPrintable(desktop.Err()));
    QCOMPARE(holder().pid, desktop.pid());
    test::ScopedEnv elsewhere("XDG_RUNTIME_DIR", QFile::encodeName(otherRuntime.path()));
    const ProgramResult refused = Cli({"backup"}, bench);
    QVERIFY2(refused.exitCode == 4, refused.Describe());
    QVERIFY2(refused.err.contains(
                 QString("Quorvel文件快备（进程 %1） 正在使用程序文件夹").arg(desktop.pid())),
             refused.Describe());
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"20"});
}

void TestCliBackup::ifDueBacksUpOnlyWhenTheScheduleOwesOne_data() {
    QTest::addColumn<int>("mode"); // daily or hourly at minute 0, or no schedule
    QTest::addColumn<bool>("backedUpBefore");
    QTest::addColumn<bool>("due");
    QTest::newRow("daily, never backed up") << 3 << false << true;
    QTest::newRow("daily, backed up since midnight") << 3 << true << false;
    QTest::newRow("no schedule") << 0 << false << false;
}

// The scheduler's rules on the last task: a run that is not due does
// nothing and says nothing.
void TestCliBackup::ifDueBacksUpOnlyWhenTheScheduleOwesOne() {
    QFETCH(int, mode);
    QFETCH(bool, backedUpBefore);
    QFETCH(bool, due);
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 64);
    auto& [volume, bench] = setup;
    test::WriteFile(bench.source + "/a.txt", 1000, 'a');
    bench.Target(volume->mountPoint() + "/backup/");
    if (backedUpBefore) {
        bench.Run();
        test::WriteFile(bench.source + "/b.txt", 1000, 'b');
    }
    bench.properties.strategy.mode = mode;
    bench.properties.strategy.hour = 0;
    bench.properties.strategy.minute = 0;
    SaveSettings(bench.properties);
    const QStringList tasks = bench.Rows("SELECT COUNT(*) FROM TaskLog");

    const ProgramResult run = Cli({"backup", "--if-due"}, bench);
    QVERIFY2(run.exitCode == 0, run.Describe());
    if (due) {
        QVERIFY2(run.out.startsWith("本次成功备份 1 个文件\n"), run.Describe());
    } else {
        QVERIFY2(run.out.isEmpty() && run.err.isEmpty(), run.Describe());
        QCOMPARE(bench.Rows("SELECT COUNT(*) FROM TaskLog"), tasks);
    }
}

void TestCliBackup::backupIsHandedToTheRunningDesktop() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    QVERIFY(QFileInfo(kDesktop).isExecutable());
    auto volume = TestVolume::Ext4(64);
    QVERIFY(volume);
    test::BackupBench bench;
    test::WriteFile(bench.source + "/a.txt", 1000, 'a');
    test::WriteFile(bench.source + "/sub/b.txt", 2000, 'b');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);

    ProgramProcess desktop(kDesktop, {}, bench.folder.path(), true);
    QVERIFY2(QTest::qWaitFor([&] { return InstanceListening(200) || !desktop.Running(); }, 60000),
             qPrintable(desktop.Err()));
    QVERIFY(desktop.Running());

    // Asked while the desktop program may still be starting: it waits for it,
    // showing the progress lines the window shows.
    const ProgramResult run = Cli({"backup", "--progress=plain"}, bench);
    QVERIFY2(run.exitCode == 0, run.Describe() + desktop.Err().toUtf8());
    QVERIFY2(run.err.contains("Quorvel文件快备正在运行，这次备份交给它执行。"), run.Describe());
    QVERIFY2(run.err.contains("Quorvel文件快备已开始备份"), run.Describe());
    QVERIFY2(run.out.startsWith("本次成功备份 2 个文件\n总大小 "), run.Describe());
    QVERIFY2(run.err.contains("备份 成功 " + bench.source + "/sub/b.txt"), run.Describe());
    QCOMPARE(bench.Rows("SELECT FileName FROM BackupLog ORDER BY FileName"),
             (QStringList{"a.txt", "b.txt"}));
    QVERIFY(QFileInfo::exists(target + kCatalogueCopyName));
    QVERIFY(desktop.Running()); // it goes on in the tray

    // Its outcome comes across: a run with nothing to back up.
    QVERIFY(QDir(bench.source).removeRecursively());
    QVERIFY(QDir().mkpath(bench.source));
    const ProgramResult empty = Cli({"backup"}, bench);
    QVERIFY2(empty.exitCode == 2, empty.Describe());
    QVERIFY2(empty.err.contains("错误：源文件夹未设置或源文件夹无文件"), empty.Describe());
}

// The desktop program runs on another program folder (a copy of this one,
// with the same settings): the command line runs its own backup into its own
// catalogue and says so.
void TestCliBackup::desktopOnAnotherProgramFolderIsNotAskedToBackUp() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    QVERIFY(QFileInfo(kDesktop).isExecutable());
    auto volume = TestVolume::Ext4(64);
    QVERIFY(volume);
    test::BackupBench bench;
    test::WriteFile(bench.source + "/a.txt", 1000, 'a');
    bench.Target(volume->mountPoint() + "/backup/");
    QTemporaryDir theirs;
    const QDir mine(bench.folder.path());
    for (const QString& name : mine.entryList(QDir::Files | QDir::Hidden))
        QVERIFY(QFile::copy(mine.filePath(name), theirs.filePath(name)));
    QVERIFY(QFileInfo::exists(theirs.filePath(kCatalogueFileName)));

    ProgramProcess desktop(kDesktop, {}, theirs.path() + "/", true);
    QVERIFY2(QTest::qWaitFor([&] { return InstanceListening(200) || !desktop.Running(); }, 60000),
             qPrintable(desktop.Err()));
    QVERIFY(desktop.Running());

    const ProgramResult run = Cli({"backup"}, bench);
    QVERIFY2(run.exitCode == 0, run.Describe() + desktop.Err().toUtf8());
    QVERIFY2(run.err.contains("正在运行的Quorvel文件快备使用另一个程序文件夹（" + theirs.path()),
             run.Describe());
    QVERIFY2(!run.err.contains("交给它执行"), run.Describe());
    QVERIFY2(run.out.startsWith("本次成功备份 1 个文件\n"), run.Describe());
    QCOMPARE(bench.Rows("SELECT FileName FROM BackupLog"), QStringList{"a.txt"});
    QVERIFY(desktop.Running());
}

QTEST_GUILESS_MAIN(TestCliBackup)
#include "tst_clibackup.moc"
