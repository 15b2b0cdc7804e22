// The catalogue and its copy on the disk: a damaged catalogue is never
// written into nor copied over the good copy, another catalogue's copy is
// never replaced without the user's yes, and a change is seen by its size
// and exact time, also within one second or in the hour a clock repeats.
#include "BackupBench.h"
#include "CatalogueFixture.h"
#include "ProgramProcess.h"
#include "ScopedEnv.h"
#include "TestVolumes.h"
#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueCheck.h"
#include "catalogue/CatalogueCompaction.h"
#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CataloguePassword.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/CatalogueStore.h"
#include "config/CatalogueRebuild.h"
#include "config/SettingsStore.h"
#include "engine/BackupRecords.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "restore/RestoreSelection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <typeinfo>

using namespace quorvel;
using test::TestVolume;

namespace {

const QString kCli = QStringLiteral(QUORVEL_CLI_EXECUTABLE);

// Flips one bit in every page but the first: each table's pages are
// damaged while the file still opens.
void DamagePages(const QString& path) {
    QByteArray bytes = test::ReadAll(path);
    QVERIFY(bytes.size() >= 3 * 4096);
    for (qsizetype page = 4096; page + 4096 <= bytes.size(); page += 4096)
        bytes[page + 2000] = char(bytes[page + 2000] ^ 0x10);
    test::WriteAll(path, bytes);
}

// Some pages to damage: task rows with long texts.
void AddPagesToDamage() {
    CatalogueQuery query(CatalogueConnectionString());
    for (int i = 0; i < 60; ++i) {
        query.SetSql(QString("INSERT INTO TaskLog (TaskNumber,BackupTime,DiskVol,SourDir,"
                             "DestDir) VALUES (%1,'2024-01-01 00:00:00','1A2B3C4D','%2',"
                             "'/mnt/b/')")
                         .arg(i + 1)
                         .arg(QString(200, QChar('s'))));
        query.ExecSql();
    }
    query.Release();
}

// A file's write time to the millisecond.
void SetMtimeExactly(const QString& path, const QDateTime& time) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time.toMSecsSinceEpoch() / 1000;
    times[0].tv_nsec = times[1].tv_nsec = long(time.toMSecsSinceEpoch() % 1000) * 1000000;
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

BackupOutcome RunTask(test::BackupBench& bench, const QDateTime& start) {
    bench.stop = false;
    ProcessTaskNumberCache() = TaskNumberCache{};
    return RunBackupTask(bench.environment, CopyControl{nullptr, &bench.stop}, start);
}

QDateTime Whole(const QDateTime& time) {
    return QDateTime::fromSecsSinceEpoch(time.toSecsSinceEpoch());
}

// The summary's count of files backed up ("本次成功备份 N 个文件").
int CopiedCount(const BackupOutcome& outcome) {
    if (outcome.summary.isEmpty())
        return -1;
    return outcome.summary.first().section(' ', 1, 1).toInt();
}

// The time zone of the process, for as long as it lives.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
        : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray old_;
    bool had_;
};

} // namespace

class TestCatalogueTrust : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void damagedCatalogueIsSetAsideNotCopied();
    void damagedCatalogueIsNeverCopied();
    void passedBytesAnswerOnlyAsTheyWere_data();
    void passedBytesAnswerOnlyAsTheyWere();
    void taskLeavesItsWritesRemembered_data();
    void taskLeavesItsWritesRemembered();
    void anotherCataloguesCopyStopsTheRun_data();
    void anotherCataloguesCopyStopsTheRun();
    void rebuildCommand();
    void changeWithinOneSecond_data();
    void changeWithinOneSecond();
    void repeatedHourAndZoneChange();
    void newestCopyByUtcStart_data();
    void newestCopyByUtcStart();
    void olderCatalogueGetsTheDetailTables();
    void copyWrittenOnlyWhenItLacksSomething_data();
    void copyWrittenOnlyWhenItLacksSomething();
};

// A catalogue with a damaged page: the backup neither writes into it nor
// copies it; it is set aside as at start-up, the good copy on the disk stays
// and rebuilds everything, the old row of a changed file included. status
// says so with a non-zero exit.
void TestCatalogueTrust::damagedCatalogueIsSetAsideNotCopied() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    const QString file = bench.source + "/a.txt";
    for (int i = 0; i < 200; ++i)
        test::WriteFile(bench.source + QString("/d/f%1.dat").arg(i), 300, char(i));
    test::WriteFile(file, 10, 'a');
    QCOMPARE(RunTask(bench, Whole(QDateTime::currentDateTime().addSecs(-100))).ending,
             TaskEnding::Completed);
    const QString copy = target + "Quorvel.BackupInfo";
    const QByteArray goodCopy = test::ReadAll(copy);
    QVERIFY(PassesQuickCheck(copy));

    test::WriteFile(file, 20, 'b'); // a changed file: its old row must stay
    DamagePages(CatalogueFilePath());
    const QByteArray damaged = test::ReadAll(CatalogueFilePath());
    QVERIFY(!PassesQuickCheck(CatalogueFilePath()));

    const test::ProgramResult status = test::RunProgram(kCli, {"status"}, bench.folder.path());
    QCOMPARE(status.exitCode, 4);
    QVERIFY2(status.err.contains("已损坏"), status.Describe());

    const BackupOutcome outcome = RunTask(bench, Whole(QDateTime::currentDateTime()));
    QCOMPARE(outcome.ending, TaskEnding::Failed);
    QVERIFY2(outcome.error.contains("已损坏"), qPrintable(outcome.error));
    QCOMPARE(test::ReadAll(copy), goodCopy);
    QVERIFY(!QFile::exists(target + PendingCopyName()));
    // Set aside untouched, under the start-up's name.
    QCOMPARE(test::ReadAll(bench.folder.file("qvdb_other.mdb")), damaged);
    // The new catalogue has a key of its own: its next run leaves the copy.
    LoadSettings(bench.properties);
    QCOMPARE(RunTask(bench, Whole(QDateTime::currentDateTime().addSecs(5))).ending,
             TaskEnding::ForeignCopy);
    QCOMPARE(test::ReadAll(copy), goodCopy);

    QVERIFY(RebuildCatalogue(target, bench.properties));
    QCOMPARE(bench.Rows("SELECT FileSize FROM BackupLog WHERE FileName='a.txt'"),
             QStringList{"000000000000000A"});
}

// Damaged between the task's start and its end: the catalogue copy on the
// disk is kept, and nothing half-written is left beside it.
void TestCatalogueTrust::damagedCatalogueIsNeverCopied() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    const QString target = volume->mountPoint() + "/backup/";
    QVERIFY(QDir().mkpath(target));
    bench.Target(target);
    AddPagesToDamage();
    CompactCatalogue(target);
    const QByteArray goodCopy = test::ReadAll(target + "Quorvel.BackupInfo");
    QVERIFY(!goodCopy.isEmpty());
    DamagePages(CatalogueFilePath());
    QVERIFY_THROWS_EXCEPTION(CatalogueDamaged, CompactCatalogue(target));
    QCOMPARE(test::ReadAll(target + "Quorvel.BackupInfo"), goodCopy);
    QVERIFY(!QFile::exists(target + PendingCopyName()));
}

void TestCatalogueTrust::passedBytesAnswerOnlyAsTheyWere_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("nothing") << "nothing";
    QTest::newRow("a bit flipped, the time put back") << "flip";
    // Decay that leaves the file's times: only the digest tells.
    QTest::newRow("a bit flipped, its stamp as remembered") << "decay";
    QTest::newRow("another password setting") << "password";
}

// A check that passed is remembered by the file's stamp and the digest of
// the bytes checked: the same bytes answer at once, a changed one is checked
// in full, and the file is opened with the password setting all the same.
// Each answer must be the one a check with nothing remembered gives.
void TestCatalogueTrust::passedBytesAnswerOnlyAsTheyWere() {
    QFETCH(QString, change);
    test::BackupBench bench;
    AddPagesToDamage();
    const QString catalogue = CatalogueFilePath();
    FoldCompanionFiles(catalogue);
    QCOMPARE(CheckCatalogue(catalogue), CatalogueHealth::Sound);
    const QString stamp = bench.folder.file("qvdb.checkstamp");
    QVERIFY(QFile::exists(stamp));
    std::optional<test::ScopedEnv> password;
    if (change == "flip" || change == "decay") {
        const QDateTime written = QFileInfo(catalogue).lastModified();
        QByteArray bytes = test::ReadAll(catalogue);
        bytes[3 * 4096 + 1000] = char(bytes[3 * 4096 + 1000] ^ 0x04);
        test::WriteAll(catalogue, bytes);
        SetMtimeExactly(catalogue, written);
    }
    if (change == "decay") {
        const std::optional<FileStamp> now = StampOf(catalogue);
        QVERIFY(now);
        QList<QByteArray> lines = test::ReadAll(stamp).split('\n');
        QVERIFY(lines.value(1).startsWith("file "));
        lines[1] = "file " + FileStampText(*now);
        test::WriteAll(stamp, lines.join('\n'));
    } else if (change == "password") {
        password.emplace(kPasswordVariable, QByteArray("not the catalogue's"));
    }
    const auto check = [&] {
        try {
            return QString::number(int(CheckCatalogue(catalogue)));
        } catch (const CatalogueError& error) {
            return QString("error: ") + typeid(error).name();
        }
    };
    const QString remembered = check();
    QFile::remove(stamp);
    QCOMPARE(remembered, check());
    QCOMPARE(remembered == QString::number(int(CatalogueHealth::Sound)), change == "nothing");
}

void TestCatalogueTrust::taskLeavesItsWritesRemembered_data() {
    QTest::addColumn<bool>("newFile");
    QTest::newRow("nothing new: the catalogue's writes after its check") << false;
    QTest::newRow("a file copied: the check before the catalogue's copy") << true;
}

// Every task writes into the catalogue; the bytes it leaves are remembered as
// passed, whether the check before the copy on the disk passed them or the
// task wrote them only after its own check passed, and they answer as a full
// check of them does.
void TestCatalogueTrust::taskLeavesItsWritesRemembered() {
    QFETCH(bool, newFile);
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    bench.Target(volume->mountPoint() + "/backup/");
    test::WriteFile(bench.source + "/a.txt", 10, 'a');
    QCOMPARE(RunTask(bench, Whole(QDateTime::currentDateTime().addSecs(-100))).ending,
             TaskEnding::Completed);
    const QString catalogue = CatalogueFilePath();
    const std::optional<FileStamp> first = StampOf(catalogue);
    if (newFile)
        test::WriteFile(bench.source + "/b.txt", 10, 'b');
    const BackupOutcome outcome = RunTask(bench, Whole(QDateTime::currentDateTime()));
    QCOMPARE(outcome.ending, TaskEnding::Completed);
    QCOMPARE(CopiedCount(outcome), newFile ? 1 : 0);
    const std::optional<FileStamp> now = StampOf(catalogue);
    QVERIFY(first && now && !(*now == *first)); // the task wrote into it
    const QString stamp = bench.folder.file("qvdb.checkstamp");
    QCOMPARE(test::ReadAll(stamp).split('\n').value(1), "file " + FileStampText(*now));
    QCOMPARE(CheckCatalogue(catalogue), CatalogueHealth::Sound);
    QVERIFY(QFile::remove(stamp));
    QCOMPARE(CheckCatalogue(catalogue), CatalogueHealth::Sound);
}

void TestCatalogueTrust::anotherCataloguesCopyStopsTheRun_data() {
    QTest::addColumn<QString>("copyKind");
    QTest::addColumn<bool>("stops");
    QTest::newRow("no copy: the first run") << "none" << false;
    QTest::newRow("this catalogue's copy") << "ours" << false;
    QTest::newRow("a reinstall's new catalogue") << "reinstall" << true;
    QTest::newRow("a copy that cannot be opened") << "garbage" << true;
}

// A run to a target holding another catalogue's copy writes nothing, not
// even into the catalogue, and says so; the rebuild then takes the copy and
// the next run goes on from it.
void TestCatalogueTrust::anotherCataloguesCopyStopsTheRun() {
    QFETCH(QString, copyKind);
    QFETCH(bool, stops);
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    const QString target = volume->mountPoint() + "/backup/";
    QVERIFY(QDir().mkpath(target));
    bench.Target(target);
    test::WriteFile(bench.source + "/a.txt", 10, 'a');
    const QString copy = target + "Quorvel.BackupInfo";
    if (copyKind != "none") {
        QCOMPARE(RunTask(bench, Whole(QDateTime::currentDateTime().addSecs(-100))).ending,
                 TaskEnding::Completed);
        test::WriteFile(bench.source + "/b.txt", 10, 'b');
    }
    if (copyKind == "reinstall") {
        // An empty program folder, the same settings typed in again.
        QVERIFY(QFile::remove(CatalogueFilePath()));
        PrepareCatalogue();
        const BackupProperties typed = bench.properties;
        bench.properties = DefaultBackupProperties();
        bench.Target(typed.asDestinationDirectory);
    } else if (copyKind == "garbage") {
        test::WriteAll(copy, QByteArray(8192, 'x'));
    }
    const QByteArray before = test::ReadAll(copy);
    const QStringList rowsBefore = bench.Rows("SELECT FileName FROM BackupLog");
    const QStringList disksBefore = bench.Rows("SELECT EndBackupTime FROM DiskInfo");
    const BackupOutcome outcome = RunTask(bench, Whole(QDateTime::currentDateTime()));
    if (!stops) {
        QCOMPARE(outcome.ending, TaskEnding::Completed);
        QVERIFY(PassesQuickCheck(copy));
        QCOMPARE(StoredCatalogueKey(copy).value_or(QString()), bench.properties.asDBKey);
        return;
    }
    QCOMPARE(outcome.ending, TaskEnding::ForeignCopy);
    QCOMPARE(outcome.foreignCopyFolder, target);
    QCOMPARE(outcome.passes, 0);
    QCOMPARE(test::ReadAll(copy), before);
    QCOMPARE(bench.Rows("SELECT FileName FROM BackupLog"), rowsBefore);
    QCOMPARE(bench.Rows("SELECT EndBackupTime FROM DiskInfo"), disksBefore);
    QVERIFY(!QFile::exists(bench.Mirror(target) + "b.txt"));
    QVERIFY(bench.WorkLog().contains("备份记录副本不属于本机的备份记录"));
    if (copyKind != "reinstall")
        return;
    QVERIFY(RebuildCatalogue(target, bench.properties));
    QCOMPARE(bench.Rows("SELECT FileName FROM BackupLog"), QStringList{"a.txt"});
    const BackupOutcome next = RunTask(bench, Whole(QDateTime::currentDateTime().addSecs(5)));
    QCOMPARE(next.ending, TaskEnding::Completed);
    QCOMPARE(CopiedCount(next), 1); // b.txt; a.txt is known from the copy
}

// quorvel-cli rebuild: a sound copy replaces the catalogue; one that cannot
// be read leaves it as it was.
void TestCatalogueTrust::rebuildCommand() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    test::WriteFile(bench.source + "/a.txt", 10, 'a');
    QCOMPARE(RunTask(bench, Whole(QDateTime::currentDateTime())).ending, TaskEnding::Completed);
    const QString key = bench.properties.asDBKey;
    QVERIFY(QFile::remove(CatalogueFilePath()));
    PrepareCatalogue();
    SaveSettings(DefaultBackupProperties());

    const QString garbage = volume->mountPoint() + "/garbage/";
    QVERIFY(QDir().mkpath(garbage));
    test::WriteAll(garbage + "Quorvel.BackupInfo", QByteArray(8192, 'x'));
    const QByteArray fresh = test::ReadAll(CatalogueFilePath());
    const test::ProgramResult refused =
        test::RunProgram(kCli, {"rebuild", garbage}, bench.folder.path());
    QCOMPARE(refused.exitCode, 4);
    QVERIFY2(refused.err.contains("恢复备份记录失败"), refused.Describe());
    QCOMPARE(test::ReadAll(CatalogueFilePath()), fresh);

    const test::ProgramResult rebuilt =
        test::RunProgram(kCli, {"rebuild", target}, bench.folder.path());
    QCOMPARE(rebuilt.exitCode, 0);
    QVERIFY2(rebuilt.out.contains("成功恢复备份记录"), rebuilt.Describe());
    QCOMPARE(bench.Rows("SELECT FileName FROM BackupLog"), QStringList{"a.txt"});
    BackupProperties loaded;
    LoadSettings(loaded);
    QCOMPARE(loaded.asDBKey, key);
}

void TestCatalogueTrust::changeWithinOneSecond_data() {
    QTest::addColumn<int>("secondSize");
    QTest::addColumn<int>("secondMs");
    QTest::addColumn<int>("copied");
    // clang-format off
    QTest::newRow("other size, same second")      << 20 << 900 << 1;
    QTest::newRow("same size, same second")        << 10 << 900 << 1;
    QTest::newRow("same size, same time")          << 10 << 100 << 0;
    // clang-format on
}

// Version 1 at …00.1 s, version 2 later in the same second: the size or the
// exact time tells them apart, and the disk gets version 2.
void TestCatalogueTrust::changeWithinOneSecond() {
    QFETCH(int, secondSize);
    QFETCH(int, secondMs);
    QFETCH(int, copied);
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    const QString file = bench.source + "/a.txt";
    const QDateTime second = Whole(QDateTime::currentDateTime().addDays(-1));
    test::WriteFile(file, 10, 'a');
    SetMtimeExactly(file, second.addMSecs(100));
    QCOMPARE(CopiedCount(RunTask(bench, Whole(QDateTime::currentDateTime().addSecs(-100)))), 1);
    if (copied > 0)
        test::WriteFile(file, secondSize, 'b');
    SetMtimeExactly(file, second.addMSecs(secondMs));
    const BackupOutcome outcome = RunTask(bench, Whole(QDateTime::currentDateTime()));
    QCOMPARE(CopiedCount(outcome), copied);
    QCOMPARE(test::ReadAll(bench.Mirror(target) + "a.txt"), test::ReadAll(file));
}

// 01:30 EDT, then 01:30 EST an hour later: the same local-time text, two
// versions. And a task started after a change of zone with an earlier local
// text is still the newer one.
void TestCatalogueTrust::repeatedHourAndZoneChange() {
    if (!QFile::exists("/usr/share/zoneinfo/America/New_York"))
        QSKIP("no time-zone data");
    const ScopedTimeZone zone("America/New_York");
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    const QString file = bench.source + "/a.txt";
    const QDateTime daylight = QDateTime::fromSecsSinceEpoch(1699162200); // 2023-11-05 05:30 UTC
    const QDateTime standard = daylight.addSecs(3600);
    QCOMPARE(daylight.toString("HH:mm"), standard.toString("HH:mm"));
    test::WriteFile(file, 10, 'a');
    test::SetMtime(file, daylight);
    QCOMPARE(CopiedCount(RunTask(bench, daylight.addSecs(600))), 1);
    test::WriteFile(file, 10, 'b');
    test::SetMtime(file, standard);
    // Started at 01:20 EST: later than the first task, an earlier local text.
    QCOMPARE(CopiedCount(RunTask(bench, standard.addSecs(-600))), 1);
    QCOMPARE(test::ReadAll(bench.Mirror(target) + "a.txt"), test::ReadAll(file));
    // The newest record is the second task's: nothing left to copy.
    QCOMPARE(CopiedCount(RunTask(bench, standard.addSecs(3600))), 0);
    // Both copies are kept, each row with its exact time: the first task's
    // copy in the versions folder named after its own (daylight) start.
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM CopyDetail"), QStringList{"2"});
    QCOMPARE(bench.Rows("SELECT COUNT(*) FROM TaskDetail"), QStringList{"2"});
    QVERIFY(QFile::exists(
        target + StoredPathOf(file, false, daylight.addSecs(600).toString("yyyy-MM-dd HH:mm:ss"))));
}

void TestCatalogueTrust::newestCopyByUtcStart_data() {
    QTest::addColumn<bool>("detail");
    QTest::addColumn<QString>("newest");
    QTest::newRow("UTC starts recorded") << true << "/disk2/";
    QTest::newRow("local texts only, as before") << false << "/disk1/";
}

// Two disks, the second task started later after the clocks went back: its
// local text is the earlier one, yet its copy is the newest to restore.
void TestCatalogueTrust::newestCopyByUtcStart() {
    QFETCH(bool, detail);
    QFETCH(QString, newest);
    const ScopedTimeZone zone("America/New_York");
    test::TestProgramFolder folder;
    RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
    PrepareCatalogue();
    CatalogueQuery query(CatalogueConnectionString());
    QStringList statements{
        "INSERT INTO TaskLog(TaskNumber,BackupTime,DiskVol,SourDir,DestDir) "
        "VALUES(1,'2023-11-05 01:40:00','1111AAAA','/src/','/disk1/')",
        "INSERT INTO TaskLog(TaskNumber,BackupTime,DiskVol,SourDir,DestDir) "
        "VALUES(2,'2023-11-05 01:20:00','2222BBBB','/src/','/disk2/')",
        "INSERT INTO BackupLog(TaskNumber,FileName,RelativePath,FileSize,FileTime) "
        "VALUES(1,'a.txt','','0000000000000010','2023-11-05 01:30:00')",
        "INSERT INTO BackupLog(TaskNumber,FileName,RelativePath,FileSize,FileTime) "
        "VALUES(2,'a.txt','','0000000000000012','2023-11-05 01:30:00')",
    };
    if (detail)
        statements << "INSERT INTO TaskDetail(TaskID,BackupTimeNs) VALUES(1,1699162800000000000)"
                   << "INSERT INTO TaskDetail(TaskID,BackupTimeNs) VALUES(2,1699165200000000000)";
    for (const QString& statement : statements) {
        query.SetSql(statement);
        query.ExecSql();
    }
    QCOMPARE(LoadLatestCopies(query).value("/src/a.txt").DestDir, newest);
    query.Close();
    query.Release();
}

// A catalogue of the four tables is current; the start-up adds the detail
// tables, and compaction and the copy carry them.
void TestCatalogueTrust::olderCatalogueGetsTheDetailTables() {
    test::TestProgramFolder folder;
    test::MakeCatalogue("qvdb.mdb", CatalogueCreationStatements());
    RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
    QVERIFY(IsCurrentCatalogue(CatalogueConnectionString()));
    PrepareCatalogue();
    const CatalogueLayout layout = ReadCatalogueLayout(CatalogueConnectionString());
    QVERIFY(HasAddedTables(layout.tables));
    {
        CatalogueQuery query(CatalogueConnectionString());
        query.SetSql("INSERT INTO CopyDetail(BackupID,FileTimeNs) VALUES(7,1699162200123456789)");
        query.ExecSql();
        query.Release();
    }
    SaveSettings(DefaultBackupProperties());
    const QString copies = folder.path() + "/copies/";
    QVERIFY(QDir().mkpath(copies));
    CompactCatalogue(copies);
    BackupProperties rebuilt;
    QVERIFY(RebuildCatalogue(copies, rebuilt));
    QCOMPARE(test::Column(CatalogueConnectionString(), "SELECT FileTimeNs FROM CopyDetail"),
             QStringList{"1699162200123456789"});
}

void TestCatalogueTrust::copyWrittenOnlyWhenItLacksSomething_data() {
    QTest::addColumn<QString>("between");
    QTest::addColumn<bool>("written");
    QTest::newRow("nothing changed") << "nothing" << false;
    QTest::newRow("a file changed") << "file" << true;
    QTest::newRow("the catalogue written between tasks") << "catalogue" << true;
    QTest::newRow("the copy touched on the disk") << "copy" << true;
}

// A task that records and removes nothing leaves the catalogue copy on the
// disk when it still holds every record; anything that may have changed
// either file has the copy written as before (a copy replaced by another
// catalogue's stops the run: anotherCataloguesCopyStopsTheRun). The disk's statistics are the same
// either way.
void TestCatalogueTrust::copyWrittenOnlyWhenItLacksSomething() {
    QFETCH(QString, between);
    QFETCH(bool, written);
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    test::WriteFile(bench.source + "/a.txt", 10, 'a');
    test::WriteFile(bench.source + "/d/b.txt", 300, 'b');
    QCOMPARE(RunTask(bench, Whole(QDateTime::currentDateTime().addSecs(-100))).ending,
             TaskEnding::Completed);
    const QString copy = target + "Quorvel.BackupInfo";
    const QStringList statistics =
        bench.Rows("SELECT BackupFileNumber || ' ' || AllFileSize FROM DiskInfo");
    QCOMPARE(statistics, QStringList{"2 0000000000000136"});
    auto stamp = [&copy] {
        struct stat st {};
        return ::stat(copy.toLocal8Bit().constData(), &st) == 0 ? QString("%1 %2.%3")
                                                                      .arg(st.st_ino)
                                                                      .arg(st.st_mtim.tv_sec)
                                                                      .arg(st.st_mtim.tv_nsec)
                                                                : QString();
    };
    const QString before = stamp();
    QVERIFY(!before.isEmpty());
    if (between == "file") {
        test::WriteFile(bench.source + "/a.txt", 12, 'c');
    } else if (between == "catalogue") {
        CatalogueQuery query(CatalogueConnectionString());
        query.SetSql("INSERT INTO SystemInfo(InfoName,InfoValue) VALUES('someoneElse','1')");
        query.ExecSql();
        query.Release();
    } else if (between == "copy") {
        QTest::qWait(20);
        QVERIFY(::utimensat(AT_FDCWD, copy.toLocal8Bit().constData(), nullptr, 0) == 0);
    }
    const QString touched = stamp();
    const BackupOutcome outcome = RunTask(bench, Whole(QDateTime::currentDateTime()));
    QCOMPARE(outcome.ending, TaskEnding::Completed);
    QCOMPARE(CopiedCount(outcome), between == "file" ? 1 : 0);
    QCOMPARE(stamp() != touched, written);
    if (between != "file")
        QCOMPARE(bench.Rows("SELECT BackupFileNumber || ' ' || AllFileSize FROM DiskInfo"),
                 statistics);
    // Whatever was done, the copy rebuilds every file record there is.
    const QStringList files = bench.Rows("SELECT FileName || ' ' || FileSize FROM BackupLog");
    BackupProperties rebuilt;
    QVERIFY(RebuildCatalogue(target, rebuilt));
    QCOMPARE(bench.Rows("SELECT FileName || ' ' || FileSize FROM BackupLog"), files);
}

QTEST_GUILESS_MAIN(TestCatalogueTrust)
#include "tst_cataloguetrust.moc"
