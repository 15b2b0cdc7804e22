/*
 * Tests the disk register: the list of backup disks read from the catalogue's DiskInfo table, each
 * matched to a mounted volume by its serial, the label texts of one disk, the logging of queries
 * that fail, and the per-disk counts of older copies. The Register fixture gives each test a fresh
 * catalogue, and AddDisk fills DiskInfo rows with fixed values that the checks expect back. Two
 * tests use a real ext4 test volume: one runs a whole backup onto it, and the other damages the
 * unmounted image with debugfs, remounts it and checks that copy checking tells unreadable copies
 * apart from missing ones.
 */
#include "BackupBench.h"
#include "CatalogueFixture.h"
#include "CatalogueRows.h"
#include "RecordingNotifier.h"
#include "RecordingProgressView.h"
#include "ScriptedPrompts.h"
#include "TestFolder.h"
#include "TestVolumes.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "config/SettingsStore.h"
#include "disks/CopyCheck.h"
#include "disks/DiskRegister.h"
#include "engine/BackupRecords.h"
#include "engine/BackupTask.h"
#include "engine/TextForms.h"
#include "platform/Clock.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

#include <cerrno>

using namespace quorvel;
using test::FakeVolumeTable;
using test::TestVolume;

namespace {

// A program folder with a current, empty catalogue.
struct Register : test::PreparedCatalogue {
    // Sizes are stored as sixteen hexadecimal digits, so the default allSize 0x400 is 1024 bytes.
    // The fixed disk size 0x100000000 is 2^32 bytes and the used size 0x100000 is 2^20, which
    // labelTexts checks as texts[6] and texts[7]. The file count is always 42.
    void AddDisk(int number, const QString& vol, const QString& allSize = "0000000000000400",
                 const QString& begin = "2023-01-02 03:04:05") {
        // The first arg() fills %1. The three-argument arg() then fills %2, %3 and %4 in one pass,
        // so a '%' inside vol or begin is not taken as a marker.
        Exec(QString("INSERT INTO DiskInfo(DiskMarkSN,DiskVol,BeginBackupTime,EndBackupTime,"
                     "BackupFileNumber,AllFileSize,DiskSize,DiskUseSize) VALUES(%1,'%2','%3',"
                     "'2024-05-06 07:08:09',42,'%4','0000000100000000','0000000000100000')")
                 .arg(number)
                 .arg(vol, begin, allSize));
    }
    // Every query that fails writes its SQL to this log, so the tests expect it empty when every
    // read succeeded.
    QString DebugLog() const {
        return QString::fromUtf8(test::ReadAll(folder.file("QuorvelDebug.log")));
    }
};

// With state set this picks stateText, which is the mount point or the not-mounted text; otherwise
// it picks the zero-padded numberText.
QStringList Column(const QList<DiskListRow>& rows, bool state) {
    QStringList texts;
    for (const DiskListRow& row : rows)
        texts.append(state ? row.stateText : row.numberText);
    return texts;
}

// An ext4 UUID whose first eight digits make a usable serial, fresh for every
// volume because the machine is shared.
QString FreshUuid() {
    // Each pass makes a new random UUID, so the loop stops at the first one that avoids both
    // rejected prefixes.
    for (;;) {
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!uuid.startsWith("ffff") && !uuid.startsWith("0000"))
            return uuid;
    }
}

// Ways an ext4 image is spoilt so that looking up a copy fails the way a
// failing or damaged disk makes it fail.
enum class Damage {
    FolderUnreadable, // the copy's folder has its entries in a block the disk cannot read
    CopyInodeFreed,   // the copy's entry leads to an inode marked free
    FolderInodeFreed, // so does the entry of the folder on its way
};

// A number from a "Name: value" line of dumpe2fs -h.
qint64 SuperblockField(const QString& superblock, const QString& name) {
    // The name is escaped so that it matches literally. A line "Block count:  8192" gives 8192,
    // and a missing line gives an empty capture, which toLongLong turns into 0.
    const QRegularExpression line(QRegularExpression::escape(name) + ":\\s*(\\d+)");
    return line.match(superblock).captured(1).toLongLong();
}

// Spoils the unmounted image of volume; folder and copy are paths on the
// volume ("/backup/…"). A folder made unreadable has its one block of
// entries moved to the last block of the filesystem, which
// CutOffLastBlock() then takes away below the mounted filesystem.
bool Spoil(const TestVolume& volume, Damage damage, const QString& folder, const QString& copy) {
    QString command;
    switch (damage) {
    case Damage::FolderUnreadable: {
        QString superblock;
        if (!test::Run("dumpe2fs", {"-h", volume.image()}, &superblock))
            return false;
        // Blocks are numbered from zero, so with 8192 blocks the last one is 8191.
        const qint64 last = SuperblockField(superblock, "Block count") - 1;
        // A small folder's extent sits in the inode: i_block[5] is where it starts.
        command = QString("sif \"%1\" block[5] %2").arg(folder).arg(last);
        break;
    }
    case Damage::CopyInodeFreed:
        // With its link count at zero, the inode reached through the copy's entry reads as
        // deleted, and the lookup fails with EUCLEAN, as the data rows expect.
        command = QString("sif \"%1\" links_count 0").arg(copy);
        break;
    case Damage::FolderInodeFreed:
        command = QString("sif \"%1\" links_count 0").arg(folder);
        break;
    }
    // -w opens the image for writing and -R runs the one command. Success is whatever Run reports
    // for debugfs.
    return test::Run("debugfs", {"-w", "-R", command, volume.image()});
}

// Shortens the image below its mounted filesystem by one block: reading that
// block now fails with EIO.
bool CutOffLastBlock(const TestVolume& volume) {
    QString superblock;
    if (!test::Run("dumpe2fs", {"-h", volume.image()}, &superblock))
        return false;
    const qint64 blocks = SuperblockField(superblock, "Block count");
    const qint64 size = SuperblockField(superblock, "Block size");
    // The guards stop a failed parse, which reads as 0, from resizing the image to zero or to a
    // negative length. With 8192 blocks of 4096 bytes, the new length is 8191 × 4096 = 33550336
    // bytes.
    return blocks > 0 && size > 0 && QFile::resize(volume.image(), (blocks - 1) * size);
}

} // namespace

class TestDiskRegister : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listIsInNumberOrderWithWhereEachDiskIsNow();
    void labelTexts_data();
    void labelTexts();
    void unreadableRegisterIsLoggedAndGivesNothing();
    void olderCopiesAreCountedApart();
    void diskWrittenByARealBackup();
    void copiesTheDiskCannotReadAreNotMissing_data();
    void copiesTheDiskCannotReadAreNotMissing();
};

// Rows come out ordered by disk number as a number, so 10 sorts after 4, and numbers are padded to
// four digits. A disk shows a mount point only when its DiskVol is eight hexadecimal digits and a
// real volume has that serial.
void TestDiskRegister::listIsInNumberOrderWithWhereEachDiskIsNow() {
    Register reg;
    reg.AddDisk(10, "0000000A");
    reg.AddDisk(1, "1A2B3C4D");
    reg.AddDisk(2, "0A1B2C3D");
    reg.AddDisk(3, "1A2B3C4");  // not eight digits: never mounted
    reg.AddDisk(4, "1A2B3C4G"); // not hexadecimal
    FakeVolumeTable volumes;
    // The mount point is shown as it stands, spaces and non-Latin characters included.
    volumes.Add({"/media/ann/备份 盘", DriveKind::Removable, 0x0A1B2C3D});
    volumes.Add({"/mnt/ten", DriveKind::Fixed, 0x0000000A});
    // This volume has disk 1's serial, but it is a proc pseudo filesystem, so disk 1 still shows
    // as not mounted.
    volumes.Add({"/run/user", DriveKind::RamDisk, 0x1A2B3C4D, {1, 1}, "proc"}); // pseudo

    const auto rows = ReadDiskList(volumes);
    QVERIFY(rows);
    QCOMPARE(Column(*rows, false), (QStringList{"0001", "0002", "0003", "0004", "0010"}));
    const QString away = QString::fromUtf8(kDiskNotMountedText);
    QCOMPARE(Column(*rows, true),
             (QStringList{away, "/media/ann/备份 盘", away, away, "/mnt/ten"}));
    QCOMPARE(rows->last().number, 10);

    // A fresh catalogue with no disks gives a list that is present but empty, which is distinct
    // from the nullopt returned on failure.
    Register empty;
    QVERIFY(ReadDiskList(volumes) && ReadDiskList(volumes)->isEmpty());
}

void TestDiskRegister::labelTexts_data() {
    QTest::addColumn<QString>("vol");
    QTest::addColumn<QString>("allSize");
    QTest::addColumn<QString>("serialText");
    QTest::addColumn<QString>("sizeText");
    // The size is hexadecimal, so 0x600 is 1536 bytes. The serial is split after four characters,
    // and its leading zero is kept.
    QTest::newRow("leading zero kept") << "0A1B2C3D"
                                       << "0000000000000600"
                                       << "0A1B-2C3D" << SizeText(1536);
    QTest::newRow("sixteen zeros") << "1234ABCD"
                                   << "0000000000000000"
                                   << "1234-ABCD" << SizeText(0);
    // A size text shorter than sixteen digits is read as 0, not as 0x600.
    QTest::newRow("short size counts as 0") << "1234ABCD"
                                            << "600"
                                            << "1234-ABCD" << SizeText(0);
    QTest::newRow("above four gigabytes") << "FFFE0001"
                                          << "0000000100000000"
                                          << "FFFE-0001" << SizeText(qint64(1) << 32);
    // A two-character serial still gets the dash after its first four characters, which leaves
    // "12-".
    QTest::newRow("damaged serial") << "12"
                                    << "0000000000000001"
                                    << "12-" << SizeText(1);
}

void TestDiskRegister::labelTexts() {
    QFETCH(QString, vol);
    QFETCH(QString, allSize);
    Register reg;
    // Disk 5 is added first, so the lookup has to select row 7 and not just take the first row.
    reg.AddDisk(5, "00000000");
    reg.AddDisk(7, vol, allSize);

    const QStringList texts = ReadDiskLabel(7);
    QCOMPARE(texts.size(), kDiskLabelTextCount);
    QCOMPARE(texts[0], QString("0007"));
    QTEST(texts[1], "serialText");
    QCOMPARE(texts[2], QString("2023-01-02 03:04:05"));
    QCOMPARE(texts[3], QString("2024-05-06 07:08:09"));
    QCOMPARE(texts[4], QString("42"));
    QTEST(texts[5], "sizeText");
    QCOMPARE(texts[6], SizeText(qint64(1) << 32));
    QCOMPARE(texts[7], SizeText(1 << 20));

    // An unknown disk number gives an empty list and, as the next check shows, logs nothing.
    QVERIFY(ReadDiskLabel(8).isEmpty());
    QVERIFY(reg.DebugLog().isEmpty());
}

void TestDiskRegister::unreadableRegisterIsLoggedAndGivesNothing() {
    Register reg;
    reg.AddDisk(1, "1A2B3C4D");
    // A begin time that cannot be parsed makes the whole row unreadable, so the label is empty and
    // its SQL is logged.
    reg.AddDisk(3, "1A2B3C4E", "0000000000000001", "not a time");
    QVERIFY(ReadDiskLabel(3).isEmpty()); // a row that cannot be read
    QVERIFY(reg.DebugLog().contains("SELECT * FROM DiskInfo WHERE DiskMarkSN=3"));

    // With the table gone, both queries fail. The list becomes nullopt rather than empty, and both
    // SQL texts appear in the log.
    reg.Exec("DROP TABLE DiskInfo");
    QVERIFY(!ReadDiskList(FakeVolumeTable()));
    QVERIFY(ReadDiskLabel(1).isEmpty());
    const QString log = reg.DebugLog();
    // The logged list query ends with a space before the CRLF, and the check matches it exactly.
    QVERIFY(log.contains("SELECT DiskMarkSN,DiskVol FROM DiskInfo ORDER BY DiskMarkSN \r\n"));
    QVERIFY(log.contains("SELECT * FROM DiskInfo WHERE DiskMarkSN=1\r\n"));
}

// a.txt is recorded three times on serial 0xA: the newest is the mirror copy, and the other two
// are older. b.txt and the single a.txt on 0xB have no older copies, so only 0xA appears in the
// hash, with 2.
void TestDiskRegister::olderCopiesAreCountedApart() {
    Register reg;
    reg.AddDisk(1, "0000000A");
    reg.AddDisk(2, "0000000B");
    const test::CatalogueRows rows;
    // a.txt three times on disk 1 (two older copies), once on disk 2.
    for (int task = 1; task <= 3; ++task) {
        rows.AddTask(task, QString("2024-05-0%1 10:00:00").arg(task), 0xA, "/s", "/t/");
        rows.AddFile(task, "/", "a.txt", task);
    }
    rows.AddFile(1, "/", "b.txt", 1);
    rows.AddTask(4, "2024-05-04 10:00:00", 0xB, "/s", "/u/");
    rows.AddFile(4, "/", "a.txt", 4);

    QCOMPARE(ReadOlderCopyCounts(), (std::optional<QHash<quint32, qint64>>({{0xA, 2}})));
    // The older-copy count is appended to the file count in the label's fifth text only when it is
    // above zero.
    QCOMPARE(ReadDiskLabel(1).value(4), QString("42（另有旧版本 2 个）"));
    QCOMPARE(ReadDiskLabel(2).value(4), QString("42"));
    const std::optional<QList<DiskRecord>> records = ReadDiskRecords();
    QVERIFY(records && records->size() == 2);
    QCOMPARE((*records)[0].olderCopies, qint64(2));
    QCOMPARE((*records)[1].olderCopies, qint64(0));
    QVERIFY(reg.DebugLog().isEmpty());
}

// The label of a disk written by RunBackupTask must show the volume's serial, the run's time and
// the real totals of files and sizes.
void TestDiskRegister::diskWrittenByARealBackup() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    const QString uuid = FreshUuid();
    auto volume = TestVolume::Ext4(32, uuid);
    QVERIFY(volume);
    Register reg;
    QTemporaryDir sourceDir;
    const QString source = sourceDir.path() + "/src";
    QVERIFY(QDir().mkpath(source + "/sub"));
    test::WriteAll(source + "/a.txt", QByteArray(1000, 'a'));
    test::WriteAll(source + "/sub/b.bin", QByteArray(3000, 'b'));
    test::WriteAll(source + "/sub/c.txt", QByteArray());

    BackupProperties properties = DefaultBackupProperties();
    test::RecordingProgressView view;
    test::RecordingNotifier notifier;
    test::ScriptedPrompts prompts;
    SystemClock clock;
    BackupEnvironment environment{
        {view, prompts, SystemVolumes(), nullptr, {}, {}}, properties, notifier, clock, {}};
    environment.saveSettings = [&] { SaveSettings(properties); };
    ProcessTaskNumberCache() = TaskNumberCache{};
    const QString target = volume->mountPoint() + "/backup/";
    properties.asSourceDirectory = ">" + source + "|";
    properties.asDestinationDirectory = target;
    properties.DestinationSerialNumber = qint32(VolumeSerialOfPath(target));
    SaveSettings(properties);
    bool stop = false;
    // The start time is cut to whole seconds so that it compares equal to the second-resolution
    // texts[2].
    const QDateTime start = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    RunBackupTask(environment, CopyControl{nullptr, &stop}, start);

    const auto rows = ReadDiskList();
    QVERIFY(rows);
    QCOMPARE(Column(*rows, false), QStringList{"0001"});
    QCOMPARE(Column(*rows, true), QStringList{volume->mountPoint()});

    const QStringList texts = ReadDiskLabel(1);
    QCOMPARE(texts.size(), kDiskLabelTextCount);
    QCOMPARE(texts[0], QString("0001"));
    const QString serial = uuid.left(8).toUpper();
    QCOMPARE(texts[1], serial.left(4) + "-" + serial.mid(4));
    QCOMPARE(texts[2], start.toString("yyyy-MM-dd HH:mm:ss"));
    QCOMPARE(texts[3], texts[2]);
    // The empty c.txt still counts as a file; the size is 1000 + 3000 + 0 = 4000.
    QCOMPARE(texts[4], QString("3"));
    QCOMPARE(texts[5], SizeText(4000));
    const DiskSpace space = SpaceOfFolder(volume->mountPoint());
    QCOMPARE(texts[6], SizeText(space.total));
    QVERIFY(texts[7] != SizeText(0));

    volume->Unmount();
    // Once the volume is unmounted, the disk's state turns to the not-mounted text, while its
    // label, read from the catalogue alone, stays the same.
    QCOMPARE(Column(*ReadDiskList(), true), QStringList{QString::fromUtf8(kDiskNotMountedText)});
    QCOMPARE(ReadDiskLabel(1), texts); // the label needs no disk
}

void TestDiskRegister::copiesTheDiskCannotReadAreNotMissing_data() {
    QTest::addColumn<int>("damage");
    QTest::addColumn<int>("error");
    QTest::newRow("folder unreadable") << int(Damage::FolderUnreadable) << EIO;
    QTest::newRow("copy's inode freed") << int(Damage::CopyInodeFreed) << EUCLEAN;
    QTest::newRow("folder's inode freed") << int(Damage::FolderInodeFreed) << EUCLEAN;
}

// A copy whose lookup the disk cannot answer is unreadable, with the
// system's error; only a copy that is not there is missing.
void TestDiskRegister::copiesTheDiskCannotReadAreNotMissing() {
    QFETCH(int, damage);
    QFETCH(int, error);
    // The test is skipped when either ext4 tool is not on the path.
    for (const char* tool : {"debugfs", "dumpe2fs"})
        if (!test::Run("sh", {"-c", QString("command -v %1").arg(tool)}))
            QSKIP("needs debugfs and dumpe2fs");
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
    auto& [volume, bench] = setup;
    for (const char* name : {"d/x.txt", "gone.txt", "kept.txt"})
        test::WriteFile(bench.source + "/" + name, 1000, name[0]);
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    bench.Run();
    const QString mirror = bench.Mirror(target);
    // Removing gone.txt from the mirror gives one copy that really is missing, as opposed to the
    // damaged ones.
    QVERIFY(QFile::remove(mirror + "gone.txt"));

    // debugfs takes paths inside the filesystem, so the mount point prefix is cut off.
    const QString onVolume = mirror.mid(volume->mountPoint().size());
    volume->Unmount();
    QVERIFY(Spoil(*volume, Damage(damage), onVolume + "d", onVolume + "d/x.txt"));
    // The image is remounted at a different place, so the findings report paths under the new
    // mount point, taken as moved below.
    QVERIFY(volume->RemountElsewhere());
    // The image is cut only after the remount, so the filesystem mounts with its full block count,
    // and the moved folder block then fails to read with EIO.
    if (Damage(damage) == Damage::FolderUnreadable)
        QVERIFY(CutOffLastBlock(*volume));

    const auto copies = ReadNewestCopiesByDisk();
    QVERIFY(copies);
    QCOMPARE(copies->size(), 3);
    test::RecordingProgressView view;
    bool stop = false;
    CopyChecker checker(view, CopyControl{nullptr, &stop}, false);
    checker.CheckDisk(*copies, volume->mountPoint());
    // All three copies count as checked, including the unreadable and missing ones; kept.txt gives
    // no finding.
    QCOMPARE(checker.Checked(), 3);
    QStringList texts;
    for (const CopyFinding& finding : checker.Findings())
        texts.append(CopyFindingText(finding));
    const QString moved = bench.Mirror(volume->mountPoint() + "/backup/");
    // The unreadable copy is reported with the system's error text and comes before the missing
    // one.
    QCOMPARE(texts,
             (QStringList{"副本无法读取：" + moved + "d/x.txt（" + SystemErrorText(error) + "）",
                          "副本不存在：" + moved + "gone.txt"}));
    QCOMPARE(checker.Findings().first().error, error);
}

QTEST_MAIN(TestDiskRegister)
#include "tst_diskregister.moc"
