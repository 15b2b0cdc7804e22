// quorvel-cli restore through the real executable, on real volumes: a tree
// with names that are not UTF-8 back byte for byte with its modification
// times, to the original place and under a folder; the overwrite rules; a
// disk that is not mounted listed and skipped.
#include "BackupBench.h"
#include "ProgramProcess.h"
#include "ScopedEnv.h"
#include "TestVolumes.h"
#include "TreeSnapshot.h"
#include "config/SettingsStore.h"
#include "platform/PathCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;
using test::FileState;
using test::ProgramResult;
using test::RemoveTree;
using test::TestVolume;

namespace {

// Path to the built executable, fixed at build time by the QUORVEL_CLI_EXECUTABLE macro.
const QString kCli = QStringLiteral(QUORVEL_CLI_EXECUTABLE);

// Names of the old GBK archives ("测试.txt", "资料"), not UTF-8.
const QByteArray kGbkFile("\xb2\xe2\xca\xd4.txt");
const QByteArray kGbkFolder("\xd7\xca\xc1\xcf");

// A source tree backed up onto a disk of its own.
struct BackedUpTree {
    // Holds the program folder and the source tree that Make fills and backs up.
    test::BackupBench bench;
    // Null when the ext4 volume could not be made, which Make reports as false.
    std::unique_ptr<TestVolume> disk;
    QMap<QString, FileState> files; // the source tree as backed up

    // Removes the source tree, including whatever a restore to the original place put back there.
    ~BackedUpTree() { RemoveTree(bench.source); }

    // Succeeds only when the snapshot holds six files (a.txt, empty, sub/b.bin, sub/中文 名.txt and
    // the two GBK-named ones) and the catalogue has six rows.
    bool Make() {
        disk = TestVolume::Ext4(64);
        if (!disk)
            return false;
        const QString& s = bench.source;
        test::WriteFile(s + "/a.txt", 1000, 'a');
        test::WriteFile(s + "/empty", 0, 'e');
        test::WriteFile(s + "/sub/b.bin", 70000, 'b');
        test::WriteFile(s + "/sub/中文 名.txt", 300, 'c');
        // The GBK names go through byte paths joined to EncodePath(s), since they cannot be held
        // in a QString.
        test::WriteFileBytes(EncodePath(s) + "/" + kGbkFile, QByteArray(500, 'g'));
        ::mkdir((EncodePath(s) + "/sub/" + kGbkFolder).constData(), 0755);
        test::WriteFileBytes(EncodePath(s) + "/sub/" + kGbkFolder + "/" + kGbkFile,
                             QByteArray(700, 'G'));
        // Each file gets its own modification time, hours 1 to 6 in FilesBelow order, so the
        // snapshot comparisons also check that restore brings the times back.
        int hour = 0;
        for (const QString& path : test::FilesBelow(s))
            test::StampHoursAfter2020(s + "/" + path, ++hour);
        // Taken after the stamping and before the backup, so it is exactly what a restore must
        // reproduce.
        files = test::SnapshotTree(s);
        bench.Target(disk->mountPoint() + "/backup/");
        bench.Run();
        return files.size() == 6 &&
               bench.Rows("SELECT COUNT(*) FROM BackupLog") == QStringList{"6"};
    }

    ProgramResult Cli(const QStringList& arguments) const {
        return test::RunProgram(kCli, arguments, bench.folder.path());
    }
};

} // namespace

class TestCliRestore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void toTheOriginalPlaceAndUnderAFolder();
    void overwriteRule_data();
    void overwriteRule();
    void missingDiskIsListedAndSkipped();
    void pathNotInTheCatalogueRestoresNothing();
    void failedFilesGiveTheirReasons();

private:
    std::unique_ptr<QTemporaryDir> runtime_;
    std::optional<test::ScopedEnv> runtimeEnv_;
};

// Each test gets a fresh XDG_RUNTIME_DIR; cleanup restores the variable before deleting the folder
// it named.
void TestCliRestore::init() {
    QVERIFY(QFileInfo(kCli).isExecutable());
    runtime_ = std::make_unique<QTemporaryDir>();
    runtimeEnv_.emplace("XDG_RUNTIME_DIR", QFile::encodeName(runtime_->path()));
}

void TestCliRestore::cleanup() {
    runtimeEnv_.reset();
    runtime_.reset();
}

void TestCliRestore::toTheOriginalPlaceAndUnderAFolder() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    BackedUpTree tree;
    QVERIFY(tree.Make());
    const QString& source = tree.bench.source;

    // Everything, back where it came from.
    RemoveTree(source);
    // With no path and no --to, every catalogued file goes back to its own place.
    const ProgramResult all = tree.Cli({"restore"});
    QVERIFY2(all.exitCode == 0, all.Describe());
    QCOMPARE(test::SnapshotTree(source), tree.files);
    QVERIFY2(all.out.contains("磁盘编号0001\t目前连接在系统中,盘符为" + tree.disk->mountPoint()),
             all.Describe());
    QVERIFY2(all.out.contains("\t系统将在此磁盘恢复 6 个文件"), all.Describe());
    QVERIFY2(all.out.contains("本次恢复成功 6 个文件\n恢复文件的总长度为 "), all.Describe());

    // One folder, under another folder in the Disk + path layout.
    const QString folder = tree.disk->mountPoint() + "/restored";
    // The trailing slash names the folder sub; three files lie below it: b.bin, 中文 名.txt and the
    // GBK file inside the GBK folder.
    const ProgramResult sub = tree.Cli({"restore", "--to", folder, source + "/sub/"});
    QVERIFY2(sub.exitCode == 0, sub.Describe());
    QVERIFY2(sub.out.contains("本次恢复成功 3 个文件"), sub.Describe());
    // Restored paths are the folder, then Disk, then the source's absolute path.
    const QString under = folder + "/Disk" + source;
    // Snapshot keys are relative to their root, so the sub/ entries of the original compare
    // directly with a snapshot taken at under.
    QMap<QString, FileState> expected;
    for (auto it = tree.files.cbegin(); it != tree.files.cend(); ++it)
        if (it.key().startsWith("sub/"))
            expected.insert(it.key(), it.value());
    QCOMPARE(test::SnapshotTree(under), expected);
    // Nothing else is written anywhere below the folder.
    QCOMPARE(test::FilesBelow(folder).size(), 3);
}

void TestCliRestore::overwriteRule_data() {
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("never") << "never" << false;
    // With no terminal to ask, the ask rule keeps the existing file, as never does.
    QTest::newRow("ask, with no terminal to ask") << "ask" << false;
    QTest::newRow("always") << "always" << true;
}

void TestCliRestore::overwriteRule() {
    QFETCH(QString, rule);
    QFETCH(bool, replaced);
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    BackedUpTree tree;
    QVERIFY(tree.Make());
    const QString path = tree.bench.source + "/a.txt";
    // a.txt is made different from its copy (10 bytes of x), so the check below shows whether
    // restore replaced it.
    test::WriteFile(path, 10, 'x');
    const FileState changed = test::ReadFileState(path);

    const ProgramResult run = tree.Cli({"restore", "--overwrite", rule, path});
    QVERIFY2(run.exitCode == 0, run.Describe());
    QCOMPARE(test::ReadFileState(path), replaced ? tree.files.value("a.txt") : changed);
    if (replaced) {
        QVERIFY2(run.out.contains("本次恢复成功 1 个文件"), run.Describe());
    } else {
        QVERIFY2(run.out.contains("本次恢复成功 0 个文件"), run.Describe());
        // A kept file is listed as cancelled, not failed: the run still exits 0.
        QVERIFY2(run.out.contains("取消恢复的有下列文件:\n  " + path), run.Describe());
    }
}

void TestCliRestore::missingDiskIsListedAndSkipped() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    BackedUpTree tree;
    QVERIFY(tree.Make());
    const QString& source = tree.bench.source;
    // Newer files go onto a second disk, which is then taken away.
    auto second = TestVolume::Ext4(32);
    QVERIFY(second);
    test::WriteFile(source + "/new/c.txt", 400, 'n');
    test::WriteFile(source + "/new/d.txt", 500, 'm');
    tree.bench.Target(second->mountPoint() + "/backup/");
    tree.bench.Run(2);
    QCOMPARE(tree.bench.Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"8"});
    second->Unmount();

    RemoveTree(source);
    const ProgramResult run = tree.Cli({"restore"});
    // Skipping a disk's files makes the exit status 1, while the six files on the connected disk
    // are still restored.
    QVERIFY2(run.exitCode == 1, run.Describe());
    QVERIFY2(run.out.contains("磁盘编号0002\t目前没有连接在系统中"), run.Describe());
    QVERIFY2(
        run.out.contains("请插入编号为0002的磁盘：此磁盘没有连接在系统中，跳过其上的 2 个文件"),
        run.Describe());
    // The snapshot below equals the original six-file tree because the new/ files are not brought
    // back.
    QVERIFY2(run.out.contains("本次恢复成功 6 个文件"), run.Describe());
    // The first disk's files are back; the second disk's are not.
    QCOMPARE(test::SnapshotTree(source), tree.files);
}

void TestCliRestore::pathNotInTheCatalogueRestoresNothing() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    BackedUpTree tree;
    QVERIFY(tree.Make());
    RemoveTree(tree.bench.source);
    // One path is catalogued and one is not.
    const ProgramResult run =
        tree.Cli({"restore", tree.bench.source + "/a.txt", tree.bench.source + "/nothing"});
    // An unknown path stops the whole command with status 4 before anything is written: even a.txt
    // is not restored, so the source folder stays absent.
    QVERIFY2(run.exitCode == 4, run.Describe());
    QVERIFY2(
        run.err.contains("错误：备份记录中没有这些文件或文件夹：" + tree.bench.source + "/nothing"),
        run.Describe());
    QVERIFY(!QFileInfo::exists(tree.bench.source));
}

// Each file the restore could not bring back is listed with why.
void TestCliRestore::failedFilesGiveTheirReasons() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    BackedUpTree tree;
    QVERIFY(tree.Make());
    const QString& source = tree.bench.source;
    // The copies live in the mirror below the backup folder; a.txt's copy is deleted and b.bin's
    // grown by 10 bytes, so the recorded 70000 bytes no longer match the 70010 found.
    const QString mirror = tree.bench.Mirror(tree.disk->mountPoint() + "/backup/");
    QVERIFY(QFile::remove(mirror + "a.txt"));
    {
        // The block closes the file before the restore reads it.
        QFile grown(mirror + "sub/b.bin");
        QVERIFY(grown.open(QIODevice::Append));
        QCOMPARE(grown.write(QByteArray(10, 'x')), qint64(10));
    }
    const QString folder = tree.disk->mountPoint() + "/restored";
    const ProgramResult run = tree.Cli(
        {"restore", "--to", folder, source + "/a.txt", source + "/sub/b.bin", source + "/empty"});
    // Only empty is restored, so the run counts 1 success and exits 1 for the two failures.
    QVERIFY2(run.exitCode == 1, run.Describe());
    const QString under = folder + "/Disk" + source;
    QVERIFY2(run.out.contains("本次恢复成功 1 个文件\n"), run.Describe());
    QVERIFY2(run.out.contains("未能恢复的有下列文件:\n"), run.Describe());
    QVERIFY2(run.out.contains("  " + under + "/a.txt\n    原因：副本不存在\n"), run.Describe());
    QVERIFY2(run.out.contains("  " + under +
                              "/sub/b.bin\n    原因：副本大小与记录不符（记录 70000 字节，"
                              "实际 70010 字节）\n"),
             run.Describe());
    // A failed file leaves no file at its destination.
    QVERIFY(!QFileInfo::exists(under + "/a.txt"));
    QVERIFY(!QFileInfo::exists(under + "/sub/b.bin"));
}

QTEST_GUILESS_MAIN(TestCliRestore)
#include "tst_clirestore.moc"
