// Several recorded copies of a path: the restore takes each where it lies
// (the newest of a disk in the mirror, older ones below their task's
// versions folder), the newest by default or the newest of a past moment;
// the moment as the user types it; the tree of a past moment; the plan of a
// restore of many files, which reads the same copies.
#include "CatalogueFixture.h"
#include "CatalogueRows.h"
#include "FakeClock.h"
#include "TestVolumes.h"
#include "catalogue/CatalogueQuery.h"
#include "disks/CopyVersions.h"
#include "restore/FillRestoreTree.h"
#include "restore/RestorePlan.h"
#include "restore/RestoreSelection.h"
#include "restore/RestoreTime.h"

#include <QTest>
#include <QTimeZone>

using namespace quorvel;

namespace {

const quint32 kDiskA = 0x0000000A;
const quint32 kDiskB = 0x0000000B;

qint64 LocalNs(const QString& text) {
    return QDateTime::fromString(text, "yyyy-MM-dd HH:mm:ss").toMSecsSinceEpoch() * 1000000;
}

// a.txt three times over two disks (tasks of 05-01 and 05-03 on disk A,
// 05-02 on disk B), c.txt only by the first task, b.txt only by the last.
struct Versions {
    test::PreparedCatalogue catalogue;
    test::CatalogueRows rows;
    test::FakeClock clock{QDateTime::fromString("2024-06-01 00:00:00", "yyyy-MM-dd HH:mm:ss")};
    test::FakeVolumeTable volumes;
    RestoreQueue queue;

    Versions() {
        rows.AddDisk(1, kDiskA);
        rows.AddDisk(2, kDiskB);
        rows.AddTask(1, "2024-05-01 10:00:00", kDiskA, "/src", "/mnt/a/q/");
        rows.AddTask(2, "2024-05-02 10:00:00", kDiskB, "/src", "/mnt/b/q/");
        rows.AddTask(3, "2024-05-03 10:00:00", kDiskA, "/src", "/mnt/a/q/");
        rows.AddFile(1, "/", "a.txt", 100, "2024-04-01 01:00:00");
        rows.AddFile(2, "/", "a.txt", 200, "2024-04-02 02:00:00");
        rows.AddFile(3, "/", "a.txt", 300, "2024-04-03 03:00:00");
        rows.AddFile(1, "/sub/", "c.txt", 5);
        rows.AddFile(3, "/", "b.txt", 7);
    }

    // The chosen paths' copies as the selection plans them, "path size stored".
    QStringList Plan(const QStringList& chosen, std::optional<qint64> asOf) {
        BuildRestoreSelection(chosen, queue, clock, volumes, CatalogueConnectionString(), asOf);
        QStringList plan;
        for (const RevertInfoReady& disk : queue)
            for (const RestoreFile& file : disk.Files)
                plan.append(
                    QString("%1 %2 %3").arg(file.SourcePath).arg(file.Size).arg(file.StoredPath));
        plan.sort();
        return plan;
    }

    // The same as a restore of many files plans it: rows first, the files
    // read in batches; the chosen paths no file was found at or below.
    QStringList Planned(const QStringList& chosen, std::optional<qint64> asOf,
                        QStringList* unmatched = nullptr) {
        CatalogueQuery query(CatalogueConnectionString());
        const RestorePlan restorePlan = BuildRestorePlan(query, chosen, asOf);
        QStringList plan;
        qsizetype files = 0;
        for (const auto& [serial, disk] : restorePlan.byDisk) {
            files += disk.Planned.size();
            for (const RestoreFile& file : ReadPlannedFiles(query, disk.Planned))
                plan.append(
                    QString("%1 %2 %3").arg(file.SourcePath).arg(file.Size).arg(file.StoredPath));
        }
        if (files != restorePlan.files || files != plan.size())
            plan.append("(counts differ)");
        if (unmatched)
            *unmatched = restorePlan.unmatched;
        plan.sort();
        return plan;
    }
};

QStringList TreePaths(const RestoreTree& tree) {
    QStringList paths;
    for (const RestoreNodeId root : tree.Roots())
        tree.ForEachInSubtree(root, [&](RestoreNodeId id) {
            if (tree.Node(id).isFile)
                paths.append(tree.PathOf(id));
        });
    return paths;
}

} // namespace

class TestRestoreVersions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachCopyIsTakenWhereItLies_data();
    void eachCopyIsTakenWhereItLies();
    void chosenPathsTakeTheirFilesAndFoldersBelow_data();
    void chosenPathsTakeTheirFilesAndFoldersBelow();
    void versionsAreNewestFirstAndMarkedPerDisk();
    void exactStartsAndTiesOrderTheTasks();
    void treeOfAPastMoment();
    void restoreTimeForms_data();
    void restoreTimeForms();
};

void TestRestoreVersions::eachCopyIsTakenWhereItLies_data() {
    QTest::addColumn<QString>("at");
    QTest::addColumn<QStringList>("plan");
    const QString c = "/src/sub/c.txt 5 /mnt/a/q/BackupDisk/src/sub/c.txt";
    // clang-format off
    QTest::newRow("newest") << QString() << QStringList{
        "/src/a.txt 300 /mnt/a/q/BackupDisk/src/a.txt", "/src/b.txt 7 /mnt/a/q/BackupDisk/src/b.txt", c};
    QTest::newRow("third task") << "2024-05-03 10:00:00" << QStringList{
        "/src/a.txt 300 /mnt/a/q/BackupDisk/src/a.txt", "/src/b.txt 7 /mnt/a/q/BackupDisk/src/b.txt", c};
    // The newest copy of disk B, in its mirror.
    QTest::newRow("second task") << "2024-05-02 10:00:00" << QStringList{
        "/src/a.txt 200 /mnt/b/q/BackupDisk/src/a.txt", c};
    QTest::newRow("between tasks") << "2024-05-02 23:59:59" << QStringList{
        "/src/a.txt 200 /mnt/b/q/BackupDisk/src/a.txt", c};
    // An older copy of disk A, below its own task's versions folder.
    QTest::newRow("first task") << "2024-05-01 10:00:00" << QStringList{
        "/src/a.txt 100 /mnt/a/q/Quorvel.Versions/2024-05-01 10.00.00/BackupDisk/src/a.txt", c};
    QTest::newRow("minutes only") << "2024-05-01 10:00" << QStringList{
        "/src/a.txt 100 /mnt/a/q/Quorvel.Versions/2024-05-01 10.00.00/BackupDisk/src/a.txt", c};
    QTest::newRow("a second early") << "2024-05-01 09:59:59" << QStringList{};
    QTest::newRow("before every task") << "2024-04-30" << QStringList{};
    // clang-format on
}

void TestRestoreVersions::eachCopyIsTakenWhereItLies() {
    QFETCH(QString, at);
    QFETCH(QStringList, plan);
    Versions versions;
    std::optional<qint64> asOf;
    if (!at.isEmpty()) {
        asOf = ParseRestoreTime(at);
        QVERIFY(asOf);
    }
    QCOMPARE(versions.Plan({"/src/a.txt", "/src/b.txt", "/src/sub/c.txt"}, asOf), plan);
    QCOMPARE(versions.Planned({}, asOf), plan);
}

void TestRestoreVersions::chosenPathsTakeTheirFilesAndFoldersBelow_data() {
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("unmatched");
    const QString a = "/src/a.txt", b = "/src/b.txt", c = "/src/sub/c.txt";
    // clang-format off
    QTest::newRow("every file") << QStringList{} << QString() << QStringList{a, b, c} << QStringList{};
    QTest::newRow("root") << QStringList{"/"} << QString() << QStringList{a, b, c} << QStringList{};
    QTest::newRow("a folder") << QStringList{"/src/sub"} << QString() << QStringList{c} << QStringList{};
    QTest::newRow("a folder, slash") << QStringList{"/src/sub/"} << QString() << QStringList{c} << QStringList{};
    QTest::newRow("a file") << QStringList{a} << QString() << QStringList{a} << QStringList{};
    QTest::newRow("overlapping") << QStringList{"/src", c} << QString() << QStringList{a, b, c} << QStringList{};
    // Part of a name is not a folder.
    QTest::newRow("part of a name") << QStringList{"/src/su", "/src/a"} << QString() << QStringList{}
                                    << QStringList{"/src/su", "/src/a"};
    QTest::newRow("one unknown") << QStringList{a, "/nowhere"} << QString() << QStringList{a}
                                 << QStringList{"/nowhere"};
    // b.txt was recorded only after that moment.
    QTest::newRow("only later") << QStringList{b, c} << "2024-05-02 10:00:00" << QStringList{c}
                                << QStringList{b};
    // clang-format on
}

void TestRestoreVersions::chosenPathsTakeTheirFilesAndFoldersBelow() {
    QFETCH(QStringList, chosen);
    QFETCH(QString, at);
    QFETCH(QStringList, files);
    QFETCH(QStringList, unmatched);
    Versions versions;
    const std::optional<qint64> asOf = at.isEmpty() ? std::nullopt : ParseRestoreTime(at);
    QStringList unmet;
    QStringList planned;
    for (const QString& line : versions.Planned(chosen, asOf, &unmet))
        planned.append(line.section(' ', 0, 0));
    QCOMPARE(planned, files);
    QCOMPARE(unmet, unmatched);
}

void TestRestoreVersions::versionsAreNewestFirstAndMarkedPerDisk() {
    Versions versions;
    const std::optional<CopyVersionsByPath> all = ReadCopyVersions();
    QVERIFY(all);
    const QList<CopyVersion> a = all->value("/src/a.txt");
    QCOMPARE(a.size(), 3);
    QCOMPARE(a[0].taskTime, QString("2024-05-03 10:00:00"));
    QCOMPARE(a[1].taskTime, QString("2024-05-02 10:00:00"));
    QCOMPARE(a[2].taskTime, QString("2024-05-01 10:00:00"));
    QCOMPARE((QList<bool>{a[0].newestOnDisk, a[1].newestOnDisk, a[2].newestOnDisk}),
             (QList<bool>{true, true, false}));
    QCOMPARE(a[2].order.startNs, LocalNs("2024-05-01 10:00:00"));
    QCOMPARE(OlderCopiesByDisk(*all), (QHash<quint32, qint64>{{kDiskA, 1}}));

    // The starts a restore can go back to, newest first.
    const std::optional<QList<TaskStart>> starts = ReadTaskStarts();
    QVERIFY(starts);
    QStringList texts;
    for (const TaskStart& start : *starts)
        texts.append(start.text);
    QCOMPARE(texts,
             (QStringList{"2024-05-03 10:00:00", "2024-05-02 10:00:00", "2024-05-01 10:00:00"}));
}

void TestRestoreVersions::exactStartsAndTiesOrderTheTasks() {
    Versions versions;
    // Task 4 has the same text as task 3 but its exact start, half a second
    // later, in TaskDetail; task 5 ties with task 4 and has the higher number.
    versions.rows.AddTask(4, "2024-05-03 10:00:00", kDiskA, "/src", "/mnt/a/q/");
    versions.rows.AddTask(5, "2024-05-03 10:00:00", kDiskA, "/src", "/mnt/a/q/");
    const qint64 exact = LocalNs("2024-05-03 10:00:00") + 500000000;
    versions.rows.Exec(QString("INSERT INTO TaskDetail(TaskID,BackupTimeNs) SELECT ID,%1 FROM "
                               "TaskLog WHERE TaskNumber IN (4,5)")
                           .arg(exact));
    versions.rows.AddFile(4, "/", "a.txt", 400);
    versions.rows.AddFile(5, "/", "a.txt", 500);
    const QList<CopyVersion> a = ReadCopyVersions()->value("/src/a.txt");
    QCOMPARE(a.size(), 5);
    QCOMPARE((QList<qint64>{a[0].size, a[1].size, a[2].size}), (QList<qint64>{500, 400, 300}));
    // Typed to the second, the moment takes in the task of that second.
    QCOMPARE(VersionAsOf(a, ParseRestoreTime("2024-05-03 10:00:00"))->size, qint64(500));
    QCOMPARE(VersionAsOf(a, exact - 1)->size, qint64(300));
}

void TestRestoreVersions::treeOfAPastMoment() {
    Versions versions;
    RestoreTree tree;
    QCOMPARE(FillRestoreTreeAsOf(tree, *ParseRestoreTime("2024-05-02 12:00:00")),
             FillResult::Filled);
    QCOMPARE(TreePaths(tree), (QStringList{"/src/sub/c.txt", "/src/a.txt"}));
    RestoreTree before;
    QCOMPARE(FillRestoreTreeAsOf(before, *ParseRestoreTime("2024-01-01")), FillResult::Filled);
    QVERIFY(before.IsEmpty());
    // Every moment after the last task gives the whole tree.
    RestoreTree now;
    RestoreTree whole;
    FillRestoreTreeAsOf(now, *ParseRestoreTime("2030-01-01"));
    FillRestoreTree(whole);
    QCOMPARE(TreePaths(now), TreePaths(whole));
}

void TestRestoreVersions::restoreTimeForms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected"); // -1: refused
    const qint64 second = 999999999;
    const qint64 local = LocalNs("2024-05-01 10:20:30");
    const qint64 shanghai =
        QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), QTimeZone(8 * 3600)).toMSecsSinceEpoch() *
        1000000;
    const qint64 utc =
        QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC).toMSecsSinceEpoch() * 1000000;
    // clang-format off
    QTest::newRow("seconds") << "2024-05-01 10:20:30" << local + second;
    QTest::newRow("minutes") << "2024-05-01 10:20" << LocalNs("2024-05-01 10:20:00") + second;
    QTest::newRow("date") << "2024-05-01" << LocalNs("2024-05-01 00:00:00") + second;
    QTest::newRow("spaces around") << " 2024-05-01 10:20:30 " << local + second;
    QTest::newRow("iso offset") << "2024-05-01T10:20:30+08:00" << shanghai + second;
    QTest::newRow("iso Z") << "2024-05-01T10:20:30Z" << utc + second;
    QTest::newRow("iso milliseconds") << "2024-05-01T10:20:30.250Z" << utc + 250000000;
    QTest::newRow("iso without offset") << "2024-05-01T10:20:30" << qint64(-1);
    QTest::newRow("no such day") << "2024-02-30" << qint64(-1);
    QTest::newRow("no such hour") << "2024-05-01 24:00:00" << qint64(-1);
    QTest::newRow("slashes") << "2024/05/01" << qint64(-1);
    QTest::newRow("short fields") << "2024-5-1 1:2:3" << qint64(-1);
    QTest::newRow("words") << "yesterday" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
    // clang-format on
}

void TestRestoreVersions::restoreTimeForms() {
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    const std::optional<qint64> parsed = ParseRestoreTime(text);
    if (expected < 0)
        QVERIFY2(!parsed, qPrintable(QString::number(parsed.value_or(0))));
    else
        QCOMPARE(parsed, std::optional<qint64>(expected));
}

QTEST_GUILESS_MAIN(TestRestoreVersions)
#include "tst_restoreversions.moc"
