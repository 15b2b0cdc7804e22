/*
 * Tests RestoreTree, the node tree built from split paths, and FillRestoreTree, which reads
 * folders and then files from the catalogue into it. Node order, duplicates, letter case and the
 * parent/row link of each node are checked on hand-built trees. Ticking is checked to spread only
 * downward, with CheckedLeafPaths gathering ticked files. Fill tests use a prepared catalogue and
 * a hand-made catalogue missing tables or columns, so that each query fails in turn. A folder of
 * 100000 files has its fill, tick and planning times printed but not asserted.
 */
#include "CatalogueFixture.h"
#include "CatalogueRows.h"
#include "FakeClock.h"
#include "TestFolder.h"
#include "TestVolumes.h"
#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "restore/FillRestoreTree.h"
#include "restore/RestoreSelection.h"
#include "restore/RestoreTree.h"

#include <QElapsedTimer>
#include <QTest>

using namespace quorvel;

namespace {

// Every node as "path" plus "/" for a folder, in tree order.
QStringList Shape(const RestoreTree& tree) {
    QStringList shape;
    for (const RestoreNodeId root : tree.Roots())
        tree.ForEachInSubtree(root, [&](RestoreNodeId id) {
            shape.append(tree.PathOf(id) + (tree.Node(id).isFile ? "" : "/"));
        });
    return shape;
}

// A program folder with a current catalogue.
struct Catalogue : test::PreparedCatalogue {
    // Writes tasks and files into the catalogue that the base class prepares.
    test::CatalogueRows rows;
};

} // namespace

class TestRestoreTree : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pathsBecomeNodes_data();
    void pathsBecomeNodes();
    void tickingPropagatesDownOnly();
    void fillShowsEveryRecordedFileOnce();
    void failedQueriesAreLogged_data();
    void failedQueriesAreLogged();
    void largeFolderFillsQuickly();
};

void TestRestoreTree::pathsBecomeNodes_data() {
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("shape");

    // Children keep the order they were added in: sub was added as a folder before any file, and
    // b.txt stays ahead of a.txt, so nothing is sorted.
    QTest::newRow("folders then files, in insertion order")
        << QStringList{"/home/u/", "/home/u/sub/"}
        << QStringList{"/home/u/b.txt", "/home/u/a.txt", "/home/u/sub/c"}
        << QStringList{"/",
                       "/home/",
                       "/home/u/",
                       "/home/u/sub/",
                       "/home/u/sub/c",
                       "/home/u/b.txt",
                       "/home/u/a.txt"};
    QTest::newRow("a file recorded three times is one node")
        << QStringList{"/d/"} << QStringList{"/d/a.txt", "/d/a.txt", "/d/a.txt"}
        << QStringList{"/", "/d/", "/d/a.txt"};
    // Components are matched with case, so /d and /D become two folders.
    QTest::newRow("letter case makes different nodes")
        << QStringList{"/d/", "/D/"} << QStringList{"/d/A.txt", "/d/a.txt", "/D/a.txt"}
        << QStringList{"/", "/d/", "/d/A.txt", "/d/a.txt", "/D/", "/D/a.txt"};
    // Adding /d/x as a file after the folder /d/x/ exists reuses the folder node; no twin appears
    // and it stays a folder.
    QTest::newRow("a folder met again keeps its children and stays a folder")
        << QStringList{"/d/x/"} << QStringList{"/d/x/f", "/d/x"}
        << QStringList{"/", "/d/", "/d/x/", "/d/x/f"};
    // Names holding lone surrogate characters get their own node, apart from the plain name x.
    QTest::newRow("names that are not UTF-8 stay apart")
        << QStringList{} << QStringList{QString("/d/") + QChar(0xDCB2) + QChar(0xDCE2), "/d/x"}
        << QStringList{"/", "/d/", QString("/d/") + QChar(0xDCB2) + QChar(0xDCE2), "/d/x"};
}

void TestRestoreTree::pathsBecomeNodes() {
    QFETCH(QStringList, folders);
    QFETCH(QStringList, files);
    QFETCH(QStringList, shape);
    RestoreTree tree;
    for (const QString& folder : folders)
        tree.AddPathToTree(SplitPath(folder), false);
    for (const QString& file : files)
        tree.AddPathToTree(SplitPath(file), true);
    // Shape() writes the empty root component as "" + "/" for a folder.
    QCOMPARE(Shape(tree), shape);
    // The root's display text is / although its component is empty.
    QCOMPARE(tree.DisplayText(tree.Roots().first()), QString("/"));
    // Node ids run from 0 to NodeCount()-1. Each node's row must be its index in its parent's
    // child list, and this holds for roots too.
    for (RestoreNodeId id = 0; id < tree.NodeCount(); ++id) {
        const RestoreTreeNode& node = tree.Node(id);
        QCOMPARE(tree.Children(node.parent).at(node.row), id);
    }
}

void TestRestoreTree::tickingPropagatesDownOnly() {
    RestoreTree tree;
    for (const char* path : {"/d/a.txt", "/d/b.txt", "/d/sub/c.txt", "/e/x.txt"})
        tree.AddPathToTree(SplitPath(path), true);
    const RestoreNodeId d = tree.FindPath("/d");

    // A ticked folder ticks everything below it.
    tree.SetSubtreeChecked(d, true);
    QVERIFY(tree.IsNodeChecked(tree.FindPath("/d/sub")));
    QVERIFY(tree.IsNodeChecked(tree.FindPath("/d/sub/c.txt")));
    QVERIFY(!tree.IsNodeChecked(tree.FindPath("/e/x.txt")));
    QVERIFY(!tree.IsNodeChecked(tree.Roots().first())); // nothing goes upward
    // Only file nodes come back, in tree order, though /d and /d/sub are ticked as well.
    QCOMPARE(tree.CheckedLeafPaths(), (QStringList{"/d/a.txt", "/d/b.txt", "/d/sub/c.txt"}));

    // Unticking one file leaves its folder ticked; the others stay chosen.
    tree.SetSubtreeChecked(tree.FindPath("/d/b.txt"), false);
    QVERIFY(tree.IsNodeChecked(d));
    QCOMPARE(tree.CheckedLeafPaths(), (QStringList{"/d/a.txt", "/d/sub/c.txt"}));

    // A ticked folder without its files contributes nothing.
    tree.SetSubtreeChecked(d, false);
    // Ticks this one node without touching the nodes below it.
    tree.SetNodeChecked(d, true);
    tree.SetNodeChecked(tree.FindPath("/d/sub"), true);
    QVERIFY(tree.CheckedLeafPaths().isEmpty());

    // Windows-style paths are put together with their own separator.
    RestoreTree windows;
    // The returned id is that of the node for the last component.
    const RestoreNodeId file = windows.AddPathToTree(SplitPath("C:\\Docs\\a.txt", '\\'), true);
    windows.SetSubtreeChecked(windows.Roots().first(), true);
    QCOMPARE(windows.CheckedLeafPaths('\\'), QStringList{"C:\\Docs\\a.txt"});
    // The extension keeps its dot and the case of the last suffix only, and is empty when the name
    // has no dot.
    QCOMPARE(FileExtension(windows.Node(file).text), QString(".txt"));
    QCOMPARE(FileExtension("archive.tar.GZ"), QString(".GZ"));
    QCOMPARE(FileExtension("Makefile"), QString());
}

void TestRestoreTree::fillShowsEveryRecordedFileOnce() {
    Catalogue catalogue;
    // Three runs of one source folder; a.txt was copied by each of them.
    catalogue.rows.AddTask(1, "2024-01-01 10:00:00", 0x11111111, "/home/u/docs", "/m/b/");
    catalogue.rows.AddTask(2, "2024-01-02 10:00:00", 0x22222222, "/home/u/docs", "/m/c/");
    catalogue.rows.AddTask(3, "2024-01-03 10:00:00", 0x11111111, "/home/u/docs", "/m/b/");
    for (int task = 1; task <= 3; ++task)
        catalogue.rows.AddFile(task, "/", "a.txt", 10);
    catalogue.rows.AddFile(1, "/sub/", "b.c", 10);
    // Under sub, 0012 comes before b.c because files are read ordered by name, while sub itself
    // precedes a.txt because folders are added first.
    catalogue.rows.AddFile(2, "/sub/", "0012", 10);

    RestoreTree tree;
    QCOMPARE(FillRestoreTree(tree), FillResult::Filled);
    QCOMPARE(Shape(tree),
             (QStringList{"/", "/home/", "/home/u/", "/home/u/docs/", "/home/u/docs/sub/",
                          "/home/u/docs/sub/0012", "/home/u/docs/sub/b.c", "/home/u/docs/a.txt"}));

    // An empty catalogue gives an empty tree.
    catalogue.rows.Exec("DELETE FROM BackupLog");
    // Emptied first so the second fill is judged on its own.
    tree.Clear();
    // An empty BackupLog still counts as a successful fill.
    QCOMPARE(FillRestoreTree(tree), FillResult::Filled);
    QVERIFY(tree.IsEmpty());
}

void TestRestoreTree::failedQueriesAreLogged_data() {
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("statement");
    // nodes counts what the tree keeps after a failure. In the second row, the folder query reads
    // /d plus /sub/, giving the root, d and sub: three nodes. The file query then fails on the
    // missing FileName column.
    QTest::addColumn<int>("nodes");

    // Without tables the folder query, the first one, fails and nothing is added.
    QTest::newRow("no tables") << QStringList{} << int(FillResult::FolderQueryFailed)
                               << "GROUP BY TaskLog.SourDir+BackupLog.RelativePath" << 0;
    // The folders are read, the files are not: the folders stay in the tree.
    QTest::newRow("no file names")
        << QStringList{"CREATE TABLE TaskLog([TaskNumber] int,[SourDir] Memo)",
                       "CREATE TABLE BackupLog([TaskNumber] int,[RelativePath] Memo)",
                       "INSERT INTO TaskLog VALUES(1,'/d')",
                       "INSERT INTO BackupLog VALUES(1,'/sub/')"}
        << int(FillResult::FileQueryFailed) << "BackupLog.FileName ASC" << 3;
}

void TestRestoreTree::failedQueriesAreLogged() {
    QFETCH(QStringList, tables);
    QFETCH(int, result);
    QFETCH(QString, statement);
    QFETCH(int, nodes);
    test::TestProgramFolder folder;
    // The catalogue holds only the given statements, so each query can be made to fail on purpose.
    const QString connection = test::MakeCatalogue("odd.mdb", tables);
    RestoreTree tree;
    QCOMPARE(int(FillRestoreTree(tree, connection)), result);
    QCOMPARE(tree.NodeCount(), nodes);
    // Failed statements are written to QuorvelDebug.log in the test program folder.
    QVERIFY(QString::fromUtf8(test::ReadAll(folder.file("QuorvelDebug.log"))).contains(statement));
}

void TestRestoreTree::largeFolderFillsQuickly() {
    Catalogue catalogue;
    constexpr int kFiles = 100000;
    catalogue.rows.AddTask(1, "2024-01-01 10:00:00", 0x11111111, "/home/u/big", "/m/b/");
    // "-(-1)": every + in a catalogue statement joins text.
    catalogue.rows.Exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i-(-1) FROM n "
                                "WHERE i < %1) INSERT INTO BackupLog(TaskNumber,FileName,"
                                "RelativePath,FileSize,FileTime) SELECT 1, 'file' || i || '.dat', "
                                "'/', '0000000000000001', '2024-01-02 03:04:05' FROM n")
                            .arg(kFiles));

    // Filling, ticking with collecting, and planning are timed separately; only counts are
    // asserted and the times are just printed.
    RestoreTree tree;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(FillRestoreTree(tree), FillResult::Filled);
    const qint64 fill = timer.elapsed();
    const RestoreNodeId big = tree.FindPath("/home/u/big");
    // Each inserted row has RelativePath /, so all files are direct children of /home/u/big.
    QCOMPARE(tree.Children(big).size(), kFiles);
    timer.restart();
    tree.SetSubtreeChecked(big, true);
    const QStringList chosen = tree.CheckedLeafPaths();
    const qint64 collect = timer.elapsed();
    QCOMPARE(chosen.size(), kFiles);
    timer.restart();
    RestoreQueue queue;
    const test::FakeClock clock(QDateTime::currentDateTime());
    // The empty volume table leaves the one disk unmounted, yet the queue still gets a single
    // entry holding every file.
    BuildRestoreSelection(chosen, queue, clock, test::FakeVolumeTable());
    const qint64 plan = timer.elapsed();
    QCOMPARE(queue.size(), 1);
    QCOMPARE(queue[0].Files.size(), kFiles);
    qInfo("%d files: tree filled in %lld ms, ticked and collected in %lld ms, planned in %lld ms",
          kFiles, fill, collect, plan);
}

QTEST_GUILESS_MAIN(TestRestoreTree)
#include "tst_restoretree.moc"
