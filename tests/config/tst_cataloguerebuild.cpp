/*
 * Tests that RebuildCatalogue replaces the program's catalogue with the compacted copy that a
 * backup leaves in its target folder as Quorvel.BackupInfo, and restores the settings stored in
 * that copy. Each test opens a TestProgramFolder and calls Prepare in it before using settings or
 * SQL. The first test makes the copy with a real backup on an ext4 test volume, then runs a second
 * backup against the rebuilt catalogue. The second feeds missing, damaged, wrongly keyed and
 * foreign copies and checks that nothing changes. The last leaves a stale write-ahead log beside
 * the old catalogue.
 */
#include "CatalogueFixture.h"
#include "RecordingNotifier.h"
#include "RecordingProgressView.h"
#include "ScriptedPrompts.h"
#include "StaleLog.h"
#include "TestFolder.h"
#include "TestVolumes.h"
#include "catalogue/CatalogueCompaction.h"
#include "catalogue/CataloguePassword.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/CatalogueStore.h"
#include "catalogue/ConnectionString.h"
#include "config/CatalogueRebuild.h"
#include "config/SettingsStore.h"
#include "engine/BackupRecords.h"
#include "engine/BackupTask.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QTest>
#include <QThread>

using namespace quorvel;

namespace {

// Registers the catalogue file under the data source name, then runs PrepareCatalogue. The SQL
// helpers below need this done first in the current program folder.
void Prepare() {
    RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
    PrepareCatalogue();
}

// Returns the single column of a query's result as strings, e.g. {"2"} for a COUNT(*).
QStringList Rows(const QString& sql) {
    return test::Column(CatalogueConnectionString(), sql);
}

// Runs a statement for its effect only; neither its result nor any error is checked.
void Exec(const QString& sql) {
    CatalogueQuery query(CatalogueConnectionString());
    query.SetSql(sql);
    query.ExecSql();
}

// Sorted by name and including hidden files, so two lists can be compared exactly.
QStringList FilesIn(const test::TestProgramFolder& folder) {
    return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A catalogue with settings and a few records, compacted into folder as
// "Quorvel.BackupInfo"; answers the settings it holds.
BackupProperties WriteCopy(const QString& folder) {
    // The catalogue is built in a separate program folder, so it is not the one the calling test
    // later rebuilds.
    test::TestProgramFolder elsewhere;
    Prepare();
    BackupProperties properties = DefaultBackupProperties();
    properties.asSourceDirectory = ">/home/u/docs|";
    properties.asDestinationDirectory = folder;
    SaveSettings(properties);
    // Forty task rows with 200-character source paths make the copy bulky. The damaged case needs
    // more than 8 KiB so that it can overwrite bytes 4096 to 6143.
    for (int i = 0; i < 40; ++i)
        Exec(QString("INSERT INTO TaskLog (TaskNumber,BackupTime,DiskVol,SourDir,DestDir) VALUES "
                     "(%1,'2024-01-01 00:00:00','1A2B3C4D','%2','/mnt/b/')")
                 .arg(i + 1)
                 .arg(QString(200, QChar('s'))));
    CompactCatalogue(folder);
    return properties;
}

} // namespace

class TestCatalogueRebuild : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rebuildsFromARealBackup();
    void failureLeavesTheCatalogueUntouched_data();
    void failureLeavesTheCatalogueUntouched();
    void oldLogIsNotReadIntoTheRebuiltCatalogue();
};

void TestCatalogueRebuild::rebuildsFromARealBackup() {
    REQUIRE_VOLUME(test::TestVolume::Kind::Ext4);
    auto volume = test::TestVolume::Ext4(32);
    QVERIFY(volume);
    QTemporaryDir sources;
    const QString source = sources.path() + "/docs";
    QDir().mkpath(source + "/sub");
    test::WriteAll(source + "/a.txt", "first");
    test::WriteAll(source + "/sub/b.txt", "second");
    const QString target = volume->mountPoint() + "/backup/";

    test::RecordingProgressView view;
    test::RecordingNotifier notifier;
    test::ScriptedPrompts prompts;
    SystemClock clock;
    bool stop = false;
    // Each run resets the process-wide task number cache, so nothing carries over from an earlier
    // run. It is dated secondsLater after now, so the second run's start time differs from the
    // first.
    auto runBackup = [&](BackupProperties& properties, int secondsLater) {
        BackupEnvironment environment{
            {view, prompts, SystemVolumes(), nullptr, {}, {}}, properties, notifier, clock, {}};
        environment.sleep = [](int ms) { QThread::msleep(ulong(ms)); };
        environment.saveSettings = [&properties] { SaveSettings(properties); };
        ProcessTaskNumberCache() = TaskNumberCache{};
        const qint64 now = QDateTime::currentSecsSinceEpoch() + secondsLater;
        RunBackupTask(environment, CopyControl{nullptr, &stop}, QDateTime::fromSecsSinceEpoch(now));
    };

    BackupProperties original = DefaultBackupProperties();
    {
        // After this block, only the copy on the target, checked next, is used.
        test::TestProgramFolder first;
        Prepare();
        original.asSourceDirectory = ">" + source + "|";
        original.asDestinationDirectory = target;
        original.DestinationSerialNumber = qint32(VolumeSerialOfPath(target));
        original.isTop = false;
        SaveSettings(original);
        runBackup(original, 0);
        QCOMPARE(Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"2"});
    }
    QVERIFY(QFile::exists(target + "Quorvel.BackupInfo"));

    test::TestProgramFolder fresh;
    Prepare();
    BackupProperties rebuilt = DefaultBackupProperties();
    QVERIFY(RebuildCatalogue(target, rebuilt));
    QVERIFY(IsCurrentCatalogue(CatalogueConnectionString()));
    // No scratch file left; the check the rebuilt catalogue passed is
    // remembered.
    QCOMPARE(FilesIn(fresh), (QStringList{"qvdb.checkstamp", "qvdb.mdb"}));
    // The rebuilt file is readable and writable by its owner only.
    QCOMPARE(FileMode(fresh.file("qvdb.mdb")), 0600);
    QCOMPARE(rebuilt.asSourceDirectory, original.asSourceDirectory);
    QCOMPARE(rebuilt.asDestinationDirectory, original.asDestinationDirectory);
    QCOMPARE(rebuilt.DestinationSerialNumber, original.DestinationSerialNumber);
    QCOMPARE(rebuilt.asDBKey, original.asDBKey);
    QCOMPARE(rebuilt.isTop, false);
    // Joins each backed-up file to its task's source folder to get back the full source paths: two
    // files, one of them in a subfolder.
    QCOMPARE(Rows("SELECT TaskLog.SourDir+BackupLog.RelativePath+BackupLog.FileName FROM "
                  "BackupLog INNER JOIN TaskLog ON BackupLog.TaskNumber = TaskLog.TaskNumber "
                  "ORDER BY BackupLog.FileName"),
             (QStringList{source + "/a.txt", source + "/sub/b.txt"}));

    notifier.shown.clear();
    // Two seconds later, with the sources unchanged, the rebuilt catalogue already knows both
    // files. No row is added, and the one notification carries a count of 0.
    runBackup(rebuilt, 2);
    QCOMPARE(Rows("SELECT COUNT(*) FROM BackupLog"), QStringList{"2"});
    QCOMPARE(notifier.shown.size(), 1);
    QCOMPARE(notifier.shown[0][0], QString("本次成功备份 0 个文件"));
}

void TestCatalogueRebuild::failureLeavesTheCatalogueUntouched_data() {
    QTest::addColumn<QString>("copy");
    QTest::newRow("no copy in the folder") << "none";
    QTest::newRow("damaged copy") << "damaged";
    QTest::newRow("copy made with another password") << "other password";
    QTest::newRow("not a catalogue of this program") << "other tables";
}

void TestCatalogueRebuild::failureLeavesTheCatalogueUntouched() {
    QFETCH(QString, copy);
    QTemporaryDir targetDir;
    const QString target = targetDir.path() + "/";
    const QString copyPath = target + "Quorvel.BackupInfo";
    if (copy == "damaged") {
        WriteCopy(target);
        QByteArray bytes = test::ReadAll(copyPath);
        QVERIFY(bytes.size() > 8 * 1024);
        // Overwrites 2048 bytes starting at offset 4096 inside a genuine copy, keeping its size
        // and its first 4096 bytes.
        bytes.replace(4096, 2048, QByteArray(2048, '\x33'));
        QVERIFY(QFile::remove(copyPath));
        test::WriteAll(copyPath, bytes);
    } else if (copy != "none") {
        test::TestProgramFolder elsewhere;
        // The other-password case gets the program's full schema under a foreign password. The
        // other-tables case gets one unrelated table and an empty password.
        const QString password = copy == "other password" ? "someone-elses" : QString();
        const QStringList tables = copy == "other password"
                                       ? CatalogueCreationStatements()
                                       : QStringList{"CREATE TABLE Foo([ID] AUTOINCREMENT)"};
        test::MakeCatalogue("c.mdb", tables, password);
        QVERIFY(QFile::copy(elsewhere.file("c.mdb"), copyPath));
    }

    test::TestProgramFolder folder;
    Prepare();
    BackupProperties properties = DefaultBackupProperties();
    properties.asSourceDirectory = ">/kept|";
    SaveSettings(properties);
    // Snapshots the catalogue's bytes and its list of files, so any write by the failed rebuild
    // shows.
    const QByteArray before = test::ReadAll(folder.file("qvdb.mdb"));
    const QStringList filesBefore = FilesIn(folder);

    // Failure must leave the catalogue bytes, the set of .mdb files, the in-memory properties and
    // the stored settings exactly as they were, and leave no qvdb.cm_tmp scratch file.
    QVERIFY(!RebuildCatalogue(target, properties));
    QCOMPARE(test::ReadAll(folder.file("qvdb.mdb")), before);
    QCOMPARE(FilesIn(folder).filter(".mdb"), filesBefore.filter(".mdb"));
    QVERIFY(!QFile::exists(folder.file("qvdb.cm_tmp")));
    QCOMPARE(properties.asSourceDirectory, QString(">/kept|"));
    BackupProperties loaded;
    QVERIFY(LoadSettings(loaded));
    QCOMPARE(loaded.asSourceDirectory, QString(">/kept|"));
}

// A log left beside the old catalogue by a crash belongs to that file; read
// into the rebuilt one, it would damage it.
void TestCatalogueRebuild::oldLogIsNotReadIntoTheRebuiltCatalogue() {
    QTemporaryDir targetDir;
    const QString target = targetDir.path() + "/";
    const BackupProperties saved = WriteCopy(target);

    test::TestProgramFolder folder;
    Prepare();
    // Fakes a log left by a crash, holding an insert of a row named stale into the old catalogue.
    QVERIFY(test::LeaveStaleWriteAheadLog(
        folder.file("qvdb.mdb"), CataloguePassword(),
        "INSERT INTO SystemInfo (InfoName,InfoValue) VALUES ('stale','log');"));

    BackupProperties properties;
    // Success removes the old log and takes asDBKey from the copy. It keeps the copy's 40 task
    // rows, without the stale row.
    QVERIFY(RebuildCatalogue(target, properties));
    QVERIFY(!QFile::exists(folder.file("qvdb.mdb-wal")));
    QCOMPARE(properties.asDBKey, saved.asDBKey);
    QCOMPARE(Rows("SELECT COUNT(*) FROM TaskLog"), QStringList{"40"});
    QCOMPARE(Rows("SELECT COUNT(*) FROM SystemInfo WHERE InfoName='stale'"), QStringList{"0"});
}

QTEST_GUILESS_MAIN(TestCatalogueRebuild)
#include "tst_cataloguerebuild.moc"
