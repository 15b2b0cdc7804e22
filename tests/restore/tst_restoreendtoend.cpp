/*
 * Runs end-to-end tests of restoring files from a backup catalogue whose copies are spread over
 * several ext4 test volumes. initTestCase builds one shared SpannedBackup: two backups of a small
 * source tree, where the second spills from disk 1 onto disk 2. It records the tree the second
 * backup left, then unmounts disk 2. Each test fills a RestoreTree or a RestorePlan, turns it into
 * a RestoreQueue, and drives RunRestore with scripted prompts, then compares file states, prompt
 * texts, counts and summary lines. The slots run in declaration order and share state:
 * originalPlace… remounts disk 2, which chosenFolder… requires, and stopDuring… discards the
 * fixture.
 */
#include "BackupBench.h"
#include "CatalogueRows.h"
#include "RecordingProgressView.h"
#include "RestoreBench.h"
#include "ScriptedPrompts.h"
#include "TestFolder.h"
#include "TestVolumes.h"
#include "TreeSnapshot.h"
#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueCompaction.h"
#include "catalogue/CatalogueQuery.h"
#include "engine/TextForms.h"
#include "platform/Clock.h"
#include "platform/CopyFileAt.h"
#include "platform/PathCodec.h"
#include "platform/Volumes.h"
#include "restore/FillRestoreTree.h"
#include "restore/RestorePaths.h"
#include "restore/RestorePlan.h"
#include "restore/RestoreRun.h"
#include "restore/RestoreSelection.h"
#include "restore/RestoreTree.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace quorvel;
using test::FileState;
using test::RemoveTree;
using test::TestVolume;

namespace {

// Returns the paths, relative to folder, whose last component (in its encoded byte form) is a
// copy-temporary name. Each run ends by checking this is empty, so no half-written copy is left
// behind.
QStringList TemporaryFilesBelow(const QString& folder) {
    QStringList found;
    for (const QString& relative : test::FilesBelow(folder))
        if (IsCopyTemporaryName(EncodePath(relative.mid(relative.lastIndexOf('/') + 1))))
            found.append(relative);
    return found;
}

// A name of the old GBK archives ("测试.txt"), not UTF-8.
const QByteArray kGbkName("\xb2\xe2\xca\xd4.txt");

// Two backups of one tree: the first onto disk 1, the second starting there
// and going on onto disk 2 when disk 1 is full.
struct SpannedBackup {
    // Removes only the source tree; the volumes are released when the unique_ptrs are destroyed.
    ~SpannedBackup() { RemoveTree(bench.source); }
    test::BackupBench bench;
    std::unique_ptr<TestVolume> first;
    std::unique_ptr<TestVolume> second;
    QString gbkPath;
    QMap<QString, FileState> expected; // the source tree as the second backup left it

    // Returns false if either volume cannot be made. It returns true only when the second run
    // asked exactly one new-target question, recorded as true, which shows it really spilled onto
    // disk 2.
    bool Make() {
        first = TestVolume::Ext4(16);
        second = TestVolume::Ext4(32);
        if (!first || !second)
            return false;
        const QString& s = bench.source;
        // kGbkName stays raw bytes: DecodePath gives the QString form, and EncodePath is used
        // wherever the bytes must reach the file system unchanged.
        gbkPath = s + "/" + DecodePath(kGbkName);
        test::WriteFile(s + "/a.txt", 1000, 'a');
        test::WriteFile(s + "/sub/b.txt", 2000, 'b');
        test::WriteFile(s + "/sub/deep/c.txt", 300, 'c');
        test::WriteFileBytes(EncodePath(gbkPath), QByteArray(500, 'g'));
        for (int i = 0; i < 4; ++i)
            test::WriteFile(s + QString("/big%1").arg(i), 1 << 20, char('0' + i));
        // Every file gets its own time, 1, 2, 3… hours after 2020 in FilesBelow order, so restored
        // timestamps can be compared exactly.
        int hour = 0;
        for (const QString& path : test::FilesBelow(s))
            test::StampHoursAfter2020(s + "/" + path, ++hour);
        bench.Target(first->mountPoint() + "/backup/");
        bench.Run();

        // Disk 1 keeps little more room than the catalogue's reserve.
        const DiskSpace space = DiskSpaceOfPath(first->mountPoint());
        // 3 << 19 is 1,572,864 bytes (1.5 MiB). The four new 1 MiB files of the second run cannot
        // all fit, which forces the spill. When free space is already below that, no filler is
        // written.
        const qint64 filler = space.free - CatalogueSpaceReserve() - (3 << 19);
        if (filler > 0)
            test::WriteFile(first->mountPoint() + "/filler.bin", filler, 'f');

        // Changed sizes and contents, with hours 101–103, make the newest copy differ from the
        // first backup's, so a restore of the older copy would fail the comparison.
        test::WriteFile(s + "/a.txt", 1500, 'A');
        test::WriteFile(s + "/sub/b.txt", 2500, 'B');
        test::WriteFileBytes(EncodePath(gbkPath), QByteArray(600, 'G'));
        test::StampHoursAfter2020(s + "/a.txt", 101);
        test::StampHoursAfter2020(s + "/sub/b.txt", 102);
        test::StampHoursAfter2020(gbkPath, 103);
        for (int i = 4; i < 8; ++i) {
            test::WriteFile(s + QString("/big%1").arg(i), 1 << 20, char('0' + i));
            test::StampHoursAfter2020(s + QString("/big%1").arg(i), 100 + i);
        }
        // Answer for the new-target prompt the second run raises when disk 1 is full.
        bench.prompts.setNextNewTarget(second->mountPoint() + "/backup/");
        bench.Run(2);
        // Twelve entries: a.txt, sub/b.txt, sub/deep/c.txt, the GBK-named file and big0–big7.
        expected = test::SnapshotTree(s, test::SnapshotKeys::FullPath);
        return bench.prompts.newTargetQuestions() == QList<bool>{true};
    }
};

} // namespace

// Each slot but the last begins with REQUIRE_VOLUME for ext4 before touching spanned_.
class TestRestoreEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void treeAndPlan();
    void originalPlaceAsksAndWaitsForTheMissingDisk();
    void plannedRestoreReadsItsFilesAsItGoes();
    void chosenFolderRefusesTraversalAndLinks();
    void stopDuringTheSecondOfThreeDisks();
    void cleanupTestCase();

private:
    RestoreQueue Plan(const QStringList& chosen, RestoreSelection* selection = nullptr);
    // Stays null when ext4 volumes are unavailable; reset by stopDuringTheSecondOfThreeDisks and
    // again in cleanupTestCase.
    std::unique_ptr<SpannedBackup> spanned_;
    SystemClock clock_;
};

void TestRestoreEndToEnd::initTestCase() {
    QString why;
    // Without ext4 volumes the fixture is never built, and the tests rely on their REQUIRE_VOLUME
    // guards.
    if (!TestVolume::Available(TestVolume::Kind::Ext4, &why))
        return;
    spanned_ = std::make_unique<SpannedBackup>();
    QVERIFY(spanned_->Make());
    QCOMPARE(spanned_->expected.size(), 12);
    // The second backup wrote to both disks.
    QCOMPARE(spanned_->bench.Rows("SELECT DISTINCT DiskVol FROM TaskLog ORDER BY DiskVol").size(),
             2);
    // With disk 2 unmounted, its queue entry has an empty DriveLetter and the restore must ask for
    // it.
    spanned_->second->Unmount();
}

// Wraps BuildRestoreSelection, which fills queue as a side effect, and copies the selection out
// only when asked.
RestoreQueue TestRestoreEndToEnd::Plan(const QStringList& chosen, RestoreSelection* selection) {
    RestoreQueue queue;
    const RestoreSelection made = BuildRestoreSelection(chosen, queue, clock_);
    if (selection)
        *selection = made;
    return queue;
}

void TestRestoreEndToEnd::treeAndPlan() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    SpannedBackup& s = *spanned_;
    RestoreTree tree;
    QCOMPARE(FillRestoreTree(tree), FillResult::Filled);
    const RestoreNodeId source = tree.FindPath(s.bench.source);
    QVERIFY(source != kNoRestoreNode);

    // Each file once; ticking the folder ticks everything below it.
    tree.SetSubtreeChecked(source, true);
    // QMap keys come out ascending, so sorting the checked paths is enough to compare the two
    // lists.
    QStringList all = tree.CheckedLeafPaths();
    QStringList files = s.expected.keys();
    all.sort();
    QCOMPARE(all, files);
    // Unticking a file leaves its folder ticked.
    tree.SetSubtreeChecked(tree.FindPath(s.bench.source + "/sub/deep/c.txt"), false);
    QVERIFY(tree.IsNodeChecked(source));
    QVERIFY(tree.IsNodeChecked(tree.FindPath(s.bench.source + "/sub/deep")));
    const QStringList chosen = tree.CheckedLeafPaths();
    // 12 files minus the unticked c.txt.
    QCOMPARE(chosen.size(), 11);
    QVERIFY(!chosen.contains(s.bench.source + "/sub/deep/c.txt"));

    RestoreSelection selection;
    const RestoreQueue queue = Plan(chosen, &selection);
    QCOMPARE(selection.restoreEnabled, std::optional<bool>(true));
    // The mounted disk comes first in the queue.
    QCOMPARE(queue.size(), 2);
    QCOMPARE(queue[0].VolumeSerial, s.first->serial());
    QCOMPARE(queue[0].DriveLetter, s.first->mountPoint());
    QCOMPARE(queue[1].VolumeSerial, s.second->serial());
    QCOMPARE(queue[1].DriveLetter, QString());
    QCOMPARE(queue[0].Files.size() + queue[1].Files.size(), 11);
    QVERIFY(!queue[1].Files.isEmpty());
    // The memo lists the disks by ascending serial.
    const QStringList mounted{"磁盘编号0001\t目前连接在系统中,盘符为" + s.first->mountPoint(),
                              QString("\t系统将在此磁盘恢复 %1 个文件").arg(queue[0].Files.size())};
    const QStringList away{"磁盘编号0002\t目前没有连接在系统中",
                           "\t请准备出此磁盘，并按照系统指示插入",
                           QString("\t系统将在此磁盘恢复 %1 个文件").arg(queue[1].Files.size())};
    // The memo blocks follow serial order, not queue order, so the expected list depends on which
    // serial is smaller.
    QCOMPARE(selection.memoLines,
             s.first->serial() < s.second->serial() ? mounted + away : away + mounted);
}

void TestRestoreEndToEnd::originalPlaceAsksAndWaitsForTheMissingDisk() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    SpannedBackup& s = *spanned_;
    const QString& src = s.bench.source;
    QStringList chosen = s.expected.keys();
    chosen.removeOne(src + "/sub/deep/c.txt");
    RestoreQueue queue = Plan(chosen);
    QCOMPARE(queue.size(), 2);

    // Some files are gone, one is spoilt, the others are there as they were.
    QVERIFY(QFile::remove(src + "/a.txt"));
    QVERIFY(QFile::remove(src + "/big1"));
    // The GBK file is unlinked by its raw byte name.
    QCOMPARE(::unlink(EncodePath(s.gbkPath).constData()), 0);
    test::WriteFile(src + "/sub/b.txt", 10, 'x');
    test::WriteFile(src + "/sub/deep/c.txt", 10, 'x');
    const FileState unchosen = test::ReadFileState(src + "/sub/deep/c.txt");

    test::RestoreBench restoring;
    auto& [view, prompts, stop, environment] = restoring;
    // Answers are consumed in order: YesToAll for the first overwrite question, then Retry for the
    // insert-disk prompt.
    prompts.setNextAnswer(YesToAll); // the first existing target, on the mounted disk
    prompts.setNextAnswer(Retry);    // once the missing disk is in
    // Remounting disk 2 while its prompt is open means the following Retry finds it.
    prompts.whileAsking = [&](const PromptRequest& request) {
        if (request.text == "请插入编号为0002的磁盘")
            QVERIFY(s.second->RemountElsewhere());
    };
    const RevertFileInfo info = RunRestore(environment, queue, RestorePlace::Original);

    // 全是 held for the rest of the run, on both disks.
    QCOMPARE(prompts.yesOrNoAsked().size(), 1);
    QStringList asked;
    for (const PromptRequest& request : prompts.asked())
        asked.append(request.text);
    QCOMPARE(asked, QStringList{"请插入编号为0002的磁盘"});
    QCOMPARE(prompts.unexpected(), 0);
    // RunRestore removes each disk's entry as it finishes, so a complete run leaves the queue
    // empty.
    QVERIFY(queue.isEmpty());

    // The newest copy of each file is back, with its time.
    qint64 bytes = 0;
    for (const QString& path : chosen) {
        QCOMPARE(test::ReadFileState(path), s.expected.value(path));
        bytes += s.expected.value(path).content.size();
    }
    QCOMPARE(test::ReadFileState(src + "/sub/deep/c.txt"), unchosen);
    QVERIFY(TemporaryFilesBelow(src).isEmpty());
    QCOMPARE(info.RestoredCount, 11);
    QCOMPARE(RestoreSummaryLines(info),
             (QStringList{"本次恢复成功 11 个文件", "恢复文件的总长度为 " + SizeText(bytes)}));
    QVERIFY(view.lines.contains("成功恢复文件 " + LogText(s.gbkPath)));
}

void TestRestoreEndToEnd::plannedRestoreReadsItsFilesAsItGoes() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    SpannedBackup& s = *spanned_;
    const QString& src = s.bench.source;
    // The plan comes straight from the catalogue, so it counts all 12 files, including c.txt.
    CatalogueQuery query(CatalogueConnectionString());
    const RestorePlan plan = BuildRestorePlan(query, {src});
    QCOMPARE(plan.files, s.expected.size());
    RestoreQueue queue;
    QStringList memo;
    QVERIFY(QueueRestoreDisks(plan.byDisk, queue, memo, query));
    // The query is released before the catalogue rows are edited and the run starts.
    query.Release();
    QCOMPARE(queue.size(), 2);
    QVERIFY(memo.contains(QString("\t系统将在此磁盘恢复 %1 个文件").arg(queue[1].FileCount())));

    // One file's record goes away after the plan was made (and comes back
    // for the tests after this one).
    const QString gone = src + "/sub/deep/c.txt";
    test::CatalogueRows rows;
    // Shifting the ID (for example 3 becomes 1000003) keeps the row but makes the planned record
    // unfindable. The guard shifts every ID above 1000000 back, even if a QCOMPARE returns early,
    // so later tests see the record.
    rows.Exec("UPDATE BackupLog SET ID = ID + 1000000 WHERE FileName = 'c.txt'");
    const auto putBack = qScopeGuard(
        [&] { rows.Exec("UPDATE BackupLog SET ID = ID - 1000000 WHERE ID > 1000000"); });

    QTemporaryDir out;
    const auto removeOut = qScopeGuard([&] { RemoveTree(out.path()); });
    const QString base = out.path() + "/";
    test::RestoreBench restoring;
    auto& [view, prompts, stop, environment] = restoring;
    const RevertFileInfo info = RunRestore(environment, queue, RestorePlace::ChosenFolder, base);

    QCOMPARE(prompts.unexpected(), 0);
    for (auto it = s.expected.cbegin(); it != s.expected.cend(); ++it) {
        const QString target = RestoreTargetPath(base, it.key());
        if (it.key() == gone)
            QVERIFY(!QFileInfo::exists(target));
        else
            QCOMPARE(test::ReadFileState(target), it.value());
    }
    // 12 planned files minus the one whose record vanished gives 11 restored and 1 unread.
    QCOMPARE(info.RestoredCount, int(s.expected.size()) - 1);
    QCOMPARE(info.UnreadCount, 1);
    QVERIFY(view.lines.contains("1 个文件未能恢复：备份记录已被删除"));
    QVERIFY(RestoreSummaryLines(info).contains("另有 1 个文件未能恢复：备份记录已被删除"));
    QVERIFY(TemporaryFilesBelow(out.path()).isEmpty());
}

void TestRestoreEndToEnd::chosenFolderRefusesTraversalAndLinks() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    SpannedBackup& s = *spanned_;
    const QString& src = s.bench.source;
    QVERIFY(s.second->mounted());

    // A path that leaves the folder, planted in the catalogue with a copy on
    // the disk where such a path leads: just below its mount point.
    const int up = int(src.split('/', Qt::SkipEmptyParts).size()) + 2;
    // A random name keeps earlier runs' files from matching.
    const QString name =
        QString("qv-escape-%1.txt").arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'));
    const QString escape = src + "/" + QString("../").repeated(up) + name;
    const QString destDir = s.first->mountPoint() + "/backup/";
    // A real 7-byte copy sits where the escaping path leads on disk 1, so the copy itself exists
    // and only the target-path check can refuse it.
    test::WriteFile(s.first->mountPoint() + "/" + name, 7, 'e');
    QCOMPARE(QDir::cleanPath(destDir + BackupDiskPathOf(escape)),
             s.first->mountPoint() + "/" + name);
    test::CatalogueRows rows;
    // Task 900 is dated later than the real backups, and its file row carries the "/../…"
    // directory and the 7-byte size.
    rows.AddTask(900, "2030-01-01 00:00:00", s.first->serial(), src, destDir);
    rows.AddFile(900, "/" + QString("../").repeated(up), name, 7);

    RestoreTree tree;
    QCOMPARE(FillRestoreTree(tree), FillResult::Filled);
    tree.SetSubtreeChecked(tree.FindPath(src), true);
    const QStringList chosen = tree.CheckedLeafPaths();
    QVERIFY(chosen.contains(escape));
    RestoreQueue queue = Plan(chosen);
    QCOMPARE(queue.size(), 2);

    QTemporaryDir out;
    const auto removeOut = qScopeGuard([&] { RemoveTree(out.path()); });
    QTemporaryDir outside;
    const QString base = out.path() + "/";
    // The chosen-folder layout is base + "Disk" + source path. Symlinks are planted there: sub
    // points to an outside folder and a.txt points to an outside file.
    const QString mirror = base + "Disk" + src;
    test::WriteFile(outside.path() + "/precious.txt", 8, 'p');
    QDir().mkpath(mirror);
    QVERIFY(QFile::link(outside.path(), mirror + "/sub"));
    QVERIFY(QFile::link(outside.path() + "/precious.txt", mirror + "/a.txt"));
    const FileState precious = test::ReadFileState(outside.path() + "/precious.txt");

    test::RestoreBench restoring;
    auto& [view, prompts, stop, environment] = restoring;
    // a.txt exists as a link, so one overwrite question is expected; Yes replaces the link with a
    // regular restored file.
    prompts.setNextAnswer(Yes); // replace what stands at a.txt
    const RevertFileInfo info = RunRestore(environment, queue, RestorePlace::ChosenFolder, base);

    QCOMPARE(prompts.yesOrNoAsked(), QStringList{mirror + "/a.txt 已存在!是否覆盖?"});
    QCOMPARE(prompts.unexpected(), 0);
    // The Disk + source-path layout, names byte for byte, times kept.
    QStringList failed;
    for (auto it = s.expected.cbegin(); it != s.expected.cend(); ++it) {
        const QString target = RestoreTargetPath(base, it.key());
        // Everything under sub must fail, because its parent in the target is a link.
        if (it.key().startsWith(src + "/sub/")) {
            failed.append(target);
            continue;
        }
        QCOMPARE(test::ReadFileState(target), it.value());
    }
    QVERIFY(test::FilesBelow(out.path()).contains("Disk" + src + "/" + DecodePath(kGbkName)));
    // Nothing went through the links, nor out of the folder.
    QCOMPARE(test::FilesBelow(outside.path()), QStringList{"precious.txt"});
    QCOMPARE(test::ReadFileState(outside.path() + "/precious.txt"), precious);
    const QString escaped = RestoreTargetPath(base, escape);
    QVERIFY(!QFileInfo::exists(QDir::cleanPath(escaped)));
    failed.append(escaped);
    QStringList reported = info.FailedFiles;
    reported.sort();
    failed.sort();
    QCOMPARE(reported, failed);
    // 12 expected files minus b.txt and c.txt under sub gives 10; the escaping file is the other
    // failure.
    QCOMPARE(info.RestoredCount, 10);
    QVERIFY(RestoreSummaryLines(info).contains("未能恢复的有下列文件:"));
    QVERIFY(TemporaryFilesBelow(out.path()).isEmpty());
}

void TestRestoreEndToEnd::stopDuringTheSecondOfThreeDisks() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    // Dropping the fixture lets its volumes go before three new disks are made.
    spanned_.reset(); // its program folder and disks are done with
    test::BackupBench bench;
    std::unique_ptr<TestVolume> disks[3];
    for (int i = 0; i < 3; ++i) {
        disks[i] = TestVolume::Ext4(24);
        QVERIFY(disks[i]);
        test::WriteFile(bench.source + QString("/A%1.txt").arg(i), 100 + i, char('a' + i));
        // 6 << 20 is 6,291,456 bytes per large file, one large and one small file per disk.
        test::WriteFile(bench.source + QString("/L%1.bin").arg(i), 6 << 20, char('A' + i));
        bench.Target(disks[i]->mountPoint() + "/backup/");
        bench.Run(2 * i);
    }
    RestoreTree tree;
    QCOMPARE(FillRestoreTree(tree), FillResult::Filled);
    tree.SetSubtreeChecked(tree.FindPath(bench.source), true);
    RestoreQueue queue = Plan(tree.CheckedLeafPaths());
    QCOMPARE(queue.size(), 3);
    // With all three disks mounted, the queue is in descending serial order.
    QVERIFY(queue[0].VolumeSerial > queue[1].VolumeSerial);
    QVERIFY(queue[1].VolumeSerial > queue[2].VolumeSerial);
    const quint32 third = queue[2].VolumeSerial;
    // The second disk's files: its small file, then its large one.
    QCOMPARE(queue[1].Files.size(), 2);
    const QString small = queue[1].Files[0].SourcePath;
    const QString large = queue[1].Files[1].SourcePath;

    QTemporaryDir out;
    const QString base = out.path() + "/";
    const QString largeTarget = RestoreTargetPath(base, large);
    // The 5-byte file makes the large copy an overwrite, answered Yes below. If stopping broke the
    // copy, the older content would not survive.
    test::WriteFile(largeTarget, 5, 'o'); // an older file it is about to replace
    const FileState older = test::ReadFileState(largeTarget);

    test::RestoreBench restoring;
    auto& [view, prompts, stop, environment] = restoring;
    prompts.setNextAnswer(Yes);
    // pump runs during the copy; stopping once the view shows the large target interrupts that
    // file mid-copy.
    environment.pump = [&] {
        if (view.fileName == largeTarget)
            stop = true; // the stop button, while the large file is on its way
    };
    const RevertFileInfo info = RunRestore(environment, queue, RestorePlace::ChosenFolder, base);

    // The first disk's two files plus the second disk's small file give 3.
    QCOMPARE(info.RestoredCount, 3);
    QVERIFY(test::ReadFileState(RestoreTargetPath(base, small)).regular);
    QCOMPARE(info.FailedFiles, QStringList{largeTarget});
    QVERIFY(view.lines.contains("文件恢复失败,用户中止 " + largeTarget));
    QCOMPARE(test::ReadFileState(largeTarget), older);
    QVERIFY(TemporaryFilesBelow(out.path()).isEmpty());
    // The third disk is never reached and stays queued.
    QCOMPARE(queue.size(), 1);
    QCOMPARE(queue[0].VolumeSerial, third);
    // No insert prompt is expected, since every disk was mounted.
    QVERIFY(prompts.asked().isEmpty());
    const QStringList summary = RestoreSummaryLines(info);
    QCOMPARE(summary.first(), QString("本次恢复成功 3 个文件"));
    QCOMPARE(summary.last(), "  " + largeTarget);
}

void TestRestoreEndToEnd::cleanupTestCase() {
    // Releases the fixture when stopDuringTheSecondOfThreeDisks did not reset it.
    spanned_.reset();
}

QTEST_GUILESS_MAIN(TestRestoreEndToEnd)
#include "tst_restoreendtoend.moc"
