#include "CatalogueFixture.h"
#include "RecordingNotifier.h"
#include "RecordingProgressView.h"
#include "ScriptedPrompts.h"
#include "TestFolder.h"
#include "TestVolumes.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "config/SettingsStore.h"
#include "disks/DiskRegister.h"
#include "engine/BackupRecords.h"
#include "engine/BackupTask.h"
#include "engine/TextForms.h"
#include "platform/Clock.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QTest>
#include <QUuid>

using namespace quorvel;
using test::FakeVolumeTable;
using test::TestVolume;

namespace {

// A program folder with a current, empty catalogue.
struct Register : test::PreparedCatalogue {
    void AddDisk(int number, const QString& vol, const QString& allSize = "0000000000000400",
                 const QString& begin = "2023-01-02 03:04:05") {
        Exec(QString("INSERT INTO DiskInfo(DiskMarkSN,DiskVol,BeginBackupTime,EndBackupTime,"
                     "BackupFileNumber,AllFileSize,DiskSize,DiskUseSize) VALUES(%1,'%2','%3',"
                     "'2024-05-06 07:08:09',42,'%4','0000000100000000','0000000000100000')")
                 .arg(number)
                 .arg(vol, begin, allSize));
    }
    QString DebugLog() const {
        return QString::fromUtf8(test::ReadAll(folder.file("QuorvelDebug.log")));
    }
};

QStringList Column(const QList<DiskListRow>& rows, bool state) {
    QStringList texts;
    for (const DiskListRow& row : rows)
        texts.append(state ? row.stateText : row.numberText);
    return texts;
}

// An ext4 UUID whose first eight digits make a usable serial, fresh for every
// volume because the machine is shared.
QString FreshUuid() {
    for (;;) {
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!uuid.startsWith("ffff") && !uuid.startsWith("0000"))
            return uuid;
    }
}

} // namespace

class TestDiskRegister : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listIsInNumberOrderWithWhereEachDiskIsNow();
    void labelTexts_data();
    void labelTexts();
    void unreadableRegisterIsLoggedAndGivesNothing();
    void diskWrittenByARealBackup();
};

void TestDiskRegister::listIsInNumberOrderWithWhereEachDiskIsNow() {
    Register reg;
    reg.AddDisk(10, "0000000A");
    reg.AddDisk(1, "1A2B3C4D");
    reg.AddDisk(2, "0A1B2C3D");
    reg.AddDisk(3, "1A2B3C4");  // not eight digits: never mounted
    reg.AddDisk(4, "1A2B3C4G"); // not hexadecimal
    FakeVolumeTable volumes;
    volumes.Add({"/media/ann/备份 盘", DriveKind::Removable, 0x0A1B2C3D});
    volumes.Add({"/mnt/ten", DriveKind::Fixed, 0x0000000A});
    volumes.Add({"/run/user", DriveKind::RamDisk, 0x1A2B3C4D, {1, 1}, "proc"}); // pseudo

    const auto rows = ReadDiskList(volumes);
    QVERIFY(rows);
    QCOMPARE(Column(*rows, false), (QStringList{"0001", "0002", "0003", "0004", "0010"}));
    const QString away = QString::fromUtf8(kDiskNotMountedText);
    QCOMPARE(Column(*rows, true),
             (QStringList{away, "/media/ann/备份 盘", away, away, "/mnt/ten"}));
    QCOMPARE(rows->last().number, 10);

    Register empty;
    QVERIFY(ReadDiskList(volumes) && ReadDiskList(volumes)->isEmpty());
}

void TestDiskRegister::labelTexts_data() {
    QTest::addColumn<QString>("vol");
    QTest::addColumn<QString>("allSize");
    QTest::addColumn<QString>("serialText");
    QTest::addColumn<QString>("sizeText");
    QTest::newRow("leading zero kept") << "0A1B2C3D"
                                       << "0000000000000600"
                                       << "0A1B-2C3D" << SizeText(1536);
    QTest::newRow("sixteen zeros") << "1234ABCD"
                                   << "0000000000000000"
                                   << "1234-ABCD" << SizeText(0);
    QTest::newRow("short size counts as 0") << "1234ABCD"
                                            << "600"
                                            << "1234-ABCD" << SizeText(0);
    QTest::newRow("above four gigabytes") << "FFFE0001"
                                          << "0000000100000000"
                                          << "FFFE-0001" << SizeText(qint64(1) << 32);
    QTest::newRow("damaged serial") << "12"
                                    << "0000000000000001"
                                    << "12-" << SizeText(1);
}

void TestDiskRegister::labelTexts() {
    QFETCH(QString, vol);
    QFETCH(QString, allSize);
    Register reg;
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

    QVERIFY(ReadDiskLabel(8).isEmpty());
    QVERIFY(reg.DebugLog().isEmpty());
}

void TestDiskRegister::unreadableRegisterIsLoggedAndGivesNothing() {
    Register reg;
    reg.AddDisk(1, "1A2B3C4D");
    reg.AddDisk(3, "1A2B3C4E", "0000000000000001", "not a time");
    QVERIFY(ReadDiskLabel(3).isEmpty()); // a row that cannot be read
    QVERIFY(reg.DebugLog().contains("SELECT * FROM DiskInfo WHERE DiskMarkSN=3"));

    reg.Exec("DROP TABLE DiskInfo");
    QVERIFY(!ReadDiskList(FakeVolumeTable()));
    QVERIFY(ReadDiskLabel(1).isEmpty());
    const QString log = reg.DebugLog();
    QVERIFY(log.contains("SELECT DiskMarkSN,DiskVol FROM DiskInfo ORDER BY DiskMarkSN \r\n"));
    QVERIFY(log.contains("SELECT * FROM DiskInfo WHERE DiskMarkSN=1\r\n"));
}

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
    QCOMPARE(texts[4], QString("3"));
    QCOMPARE(texts[5], SizeText(4000));
    const DiskSpace space = SpaceOfFolder(volume->mountPoint());
    QCOMPARE(texts[6], SizeText(space.total));
    QVERIFY(texts[7] != SizeText(0));

    volume->Unmount();
    QCOMPARE(Column(*ReadDiskList(), true), QStringList{QString::fromUtf8(kDiskNotMountedText)});
    QCOMPARE(ReadDiskLabel(1), texts); // the label needs no disk
}

QTEST_MAIN(TestDiskRegister)
#include "tst_diskregister.moc"
