/*
 * Checks volume lookup: serials, drive kinds, mount points and space of paths, plus moving a path
 * onto a volume's new mount point. The rule tests use FakeVolumeTable or plain MountEntry lists,
 * so no real mounts are needed, and the table's measured list shows which volumes were asked for
 * space. The parsing tests feed mountinfo text and UUID strings to the converters. The real-volume
 * tests make ext4, vfat, exFAT or tmpfs volumes through TestVolume behind REQUIRE_VOLUME, then
 * compare against the running system, df, and a backup run through BackupBench.
 */
#include "BackupBench.h"
#include "TestVolumes.h"
#include "platform/Folder.h"
#include "platform/MountTable.h"
#include "platform/VolumeProbe.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <utility>

using namespace quorvel;
using test::FakeVolumeTable;
using test::TestVolume;

class TestVolumes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rules, on a made-up volume table.
    void serialRules_data();
    void serialRules();
    void findDriveTakesTheFirstMountPoint();
    void searchMeasuresOnlyTheMatch();
    void removableMediaFolderMustBeMounted();
    void userVolumesForTheChooser();
    void mountOfPath_data();
    void mountOfPath();
    void diskMountedDirectlyBelowMedia();
    void pathVolumePresent_data();
    void pathVolumePresent();
    void spaceAndUsage();
    // Parsing and conversion.
    void parseMountInfo();
    void serialFromUuid_data();
    void serialFromUuid();
    // Real volumes (root only).
    void ext4VolumeFoundByUuidSerial();
    void vfatVolumeFoundBySerial();
    void ramDisk();
    void namesHeldExactly_data();
    void namesHeldExactly();
    void pathsOnNoVolume();
    void spaceMatchesDf();
    void relocateOntoTheNewMountPoint();
    void mediaNameMountOnARealVolume();
    void relocatePrefersTheFolderWithTheBackup();
};

// Only fixed, removable, network and RAM-disk volumes keep their serial, while CD-ROM and unknown
// kinds give 0. Serials from 0xFFFF0000 up give 0, and so does a volume whose total space is 0 or
// -1.
void TestVolumes::serialRules_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint32>("serial");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("fixed") << int(DriveKind::Fixed) << 0x1A2B3C4Du << qint64(1 << 30)
                           << 0x1A2B3C4Du;
    QTest::newRow("removable") << int(DriveKind::Removable) << 5u << qint64(1) << 5u;
    QTest::newRow("network") << int(DriveKind::Remote) << 6u << qint64(1) << 6u;
    QTest::newRow("ram disk") << int(DriveKind::RamDisk) << 7u << qint64(1) << 7u;
    QTest::newRow("cd-rom") << int(DriveKind::CdRom) << 8u << qint64(1) << 0u;
    QTest::newRow("unknown kind") << int(DriveKind::Unknown) << 9u << qint64(1) << 0u;
    QTest::newRow("FFFF0000 and above") << int(DriveKind::Fixed) << 0xFFFF0000u << qint64(1) << 0u;
    QTest::newRow("just below") << int(DriveKind::Fixed) << 0xFFFEFFFFu << qint64(1) << 0xFFFEFFFFu;
    QTest::newRow("no medium") << int(DriveKind::Removable) << 5u << qint64(0) << 0u;
    QTest::newRow("unmeasurable") << int(DriveKind::Removable) << 5u << qint64(-1) << 0u;
}

void TestVolumes::serialRules() {
    QFETCH(int, kind);
    QFETCH(quint32, serial);
    QFETCH(qint64, total);
    QFETCH(quint32, expected);
    FakeVolumeTable table;
    // A root volume with another serial makes /srv/disk win as the longer prefix, not as the only
    // mount.
    table.Add({"/", DriveKind::Fixed, 0x11111111u});
    // The braced pair is {free, total}, as spaceAndUsage shows with {300, 1000}.
    table.Add({"/srv/disk", DriveKind(kind), serial, {0, total}});
    QCOMPARE(VolumeSerialOfPath("/srv/disk/backup/", table), expected);
    QCOMPARE(VolumeSerialOfRoot("/srv/disk", table), expected);
    // A serial that the rules turn into 0 can never be found, so the search answers an empty
    // string.
    QCOMPARE(FindDriveBySerial(serial, table), expected ? QString("/srv/disk") : QString());
}

// A network mount that no longer answers would hang in statvfs: the search
// compares serials first and measures only the volume that matches.
void TestVolumes::searchMeasuresOnlyTheMatch() {
    FakeVolumeTable table;
    table.Add({"/", DriveKind::Fixed, 0x11111111u});
    table.Add({"/mnt/nfs", DriveKind::Remote, 0x22222222u});
    table.Add({"/srv/disk", DriveKind::Fixed, 0x33333333u});
    QCOMPARE(FindDriveBySerial(0x33333333u, table), QString("/srv/disk"));
    // Only the matching volume was measured. The miss below measures none, so an unanswering
    // network mount is never touched.
    QCOMPARE(table.measured, QStringList{"/srv/disk"});
    table.measured.clear();
    QCOMPARE(FindDriveBySerial(0x44444444u, table), QString());
    QCOMPARE(table.measured, QStringList{});
}

void TestVolumes::findDriveTakesTheFirstMountPoint() {
    FakeVolumeTable table;
    table.Add({"/srv/g", DriveKind::Fixed, 0x42u});
    table.Add({"/srv/d", DriveKind::Removable, 0x42u});
    table.Add({"/proc", DriveKind::Unknown, 0x42u, {}, "proc"});
    // /srv/d is expected although /srv/g was added first, so "first" does not mean the order of
    // Add. The /proc entry carrying the same serial is never the answer.
    QCOMPARE(FindDriveBySerial(0x42u, table), QString("/srv/d"));
    // Serial 0 never matches, whatever the table holds.
    QCOMPARE(FindDriveBySerial(0u, table), QString());
    QCOMPARE(FindDriveBySerial(0x43u, table), QString());
}

void TestVolumes::removableMediaFolderMustBeMounted() {
    FakeVolumeTable table;
    table.Add({"/", DriveKind::Fixed, 0x1u});
    table.Add({"/media/ann/CARD", DriveKind::Removable, 0x2u});
    QCOMPARE(DriveKindOfPath("/media/ann/CARD/photos", table), DriveKind::Removable);
    // Below /media, a path whose own disk is not mounted gets NoRootDir and serial 0 instead of
    // falling through to the root volume.
    QCOMPARE(DriveKindOfPath("/media/ann/STICK/photos", table), DriveKind::NoRootDir);
    QCOMPARE(VolumeSerialOfPath("/media/ann/STICK/photos", table), 0u);
    QCOMPARE(DriveKindOfPath("/run/media/ann/STICK", table), DriveKind::NoRootDir);
    QCOMPARE(DriveKindOfPath("/mnt/usb/x", table), DriveKind::NoRootDir);
    QCOMPARE(DriveKindOfPath("/home/ann", table), DriveKind::Fixed);
    // /media itself is not inside the area, so it belongs to the root volume.
    QCOMPARE(DriveKindOfPath("/media", table), DriveKind::Fixed);
}

// The chooser's side bar lists the disks mounted below /media, /run/media
// and /mnt; the system's own mounts and the areas themselves are no disks.
void TestVolumes::userVolumesForTheChooser() {
    QList<MountEntry> mounts;
    // The list repeats "/media/ann/A B" and includes /, /proc, /home and the bare area /mnt. The
    // expected result has each user disk once in first-seen order, with the others left out.
    for (const auto& [point, type] : {std::pair{"/", "ext4"},
                                      {"/media/ann/A B", "vfat"},
                                      {"/proc", "proc"},
                                      {"/run/media/bob/卡", "exfat"},
                                      {"/mnt", "ext4"},
                                      {"/mnt/usb", "ext4"},
                                      {"/media/ann/A B", "vfat"},
                                      {"/home", "ext4"}}) {
        MountEntry mount;
        mount.mountPoint = QString::fromUtf8(point);
        mount.fsType = QString::fromUtf8(type);
        mounts.append(mount);
    }
    QCOMPARE(UserVolumeFolders(mounts),
             (QStringList{"/media/ann/A B", "/run/media/bob/卡", "/mnt/usb"}));
}

// The mount of a path is the longest mount point that is a whole-component
// prefix of it; below /media, /run/media and /mnt the disk must be mounted
// inside that area, at whatever depth.
void TestVolumes::mountOfPath_data() {
    QTest::addColumn<QStringList>("mountPoints"); // "point" or "point=root" for a bind mount
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mount"); // empty: no volume
    // clang-format off
    QTest::newRow("/media/NAME") << QStringList{"/", "/media/BACKUP"} << "/media/BACKUP/backup/" << "/media/BACKUP";
    QTest::newRow("/media/NAME itself") << QStringList{"/", "/media/BACKUP"} << "/media/BACKUP" << "/media/BACKUP";
    QTest::newRow("/media/USER/LABEL") << QStringList{"/", "/media/ann/CARD"} << "/media/ann/CARD/b/" << "/media/ann/CARD";
    QTest::newRow("/run/media/USER/LABEL") << QStringList{"/", "/run", "/run/media/ann/CARD"} << "/run/media/ann/CARD/b" << "/run/media/ann/CARD";
    QTest::newRow("/mnt/NAME") << QStringList{"/", "/mnt/usb"} << "/mnt/usb/backup/" << "/mnt/usb";
    QTest::newRow("/srv/NAME") << QStringList{"/", "/srv/disk"} << "/srv/disk/backup/" << "/srv/disk";
    // A bind mount is found by its mount point, whatever root it shows.
    QTest::newRow("bind mount") << QStringList{"/", "/data", "/srv/share=/exports/share"} << "/srv/share/backup" << "/srv/share";
    QTest::newRow("bind mount below media") << QStringList{"/", "/media/BACKUP=/pool/b"} << "/media/BACKUP/x" << "/media/BACKUP";
    QTest::newRow("/") << QStringList{"/", "/media/BACKUP"} << "/home/ann/backup/" << "/";
    QTest::newRow("nested mounts") << QStringList{"/", "/media/BACKUP", "/media/BACKUP/inner"} << "/media/BACKUP/inner/x" << "/media/BACKUP/inner";
    // The root mount is a prefix of this path, but below /media the disk must have its own mount,
    // so no volume is found.
    QTest::newRow("/media/NAME not mounted") << QStringList{"/", "/media/BACKUP"} << "/media/OTHER/backup/" << "";
    QTest::newRow("/media/USER/LABEL not mounted") << QStringList{"/", "/media/ann/CARD"} << "/media/ann/STICK/b" << "";
    // A mount at /run is not a mount inside /run/media.
    QTest::newRow("/run/media only /run mounted") << QStringList{"/", "/run"} << "/run/media/ann/STICK/b" << "";
    // A disk mounted at the area folder itself still counts for paths below it.
    QTest::newRow("a disk at /mnt itself") << QStringList{"/", "/mnt"} << "/mnt/backup/" << "/mnt";
    // /media/BACK is not a whole-component prefix of /media/BACKUP/x, so it does not match.
    QTest::newRow("not a whole component") << QStringList{"/", "/media/BACK"} << "/media/BACKUP/x" << "";
    QTest::newRow("/mnt/NAME not mounted") << QStringList{"/"} << "/mnt/usb/x" << "";
    // clang-format on
}

void TestVolumes::mountOfPath() {
    QFETCH(QStringList, mountPoints);
    QFETCH(QString, path);
    QFETCH(QString, mount);
    QList<MountEntry> mounts;
    for (const QString& point : mountPoints) {
        MountEntry entry;
        entry.mountPoint = point.section('=', 0, 0);
        // Entries without '=' get root "/", that of a plain mount.
        entry.root = point.contains('=') ? point.section('=', 1) : QString("/");
        entry.fsType = "ext4";
        mounts.append(entry);
    }
    // The entries reach MountOfPathIn sorted by mount point, whatever order the row lists them in.
    std::sort(mounts.begin(), mounts.end(),
              [](const MountEntry& a, const MountEntry& b) { return a.mountPoint < b.mountPoint; });
    const std::optional<MountEntry> found = MountOfPathIn(mounts, path);
    QCOMPARE(found ? found->mountPoint : QString(), mount);
    // PathVolumePresent must agree: true exactly when a mount was found.
    QCOMPARE(PathVolumePresent(path, mounts), !mount.isEmpty());
}

// A disk mounted at /media/NAME (fstab, usbmount): its serial, kind and space
// are those of the disk, so a backup onto it finds it.
void TestVolumes::diskMountedDirectlyBelowMedia() {
    FakeVolumeTable table;
    table.Add({"/", DriveKind::Fixed, 0x1u});
    table.Add({"/media/BACKUP", DriveKind::Removable, 0x2B2B2B2Bu, {300, 1000}});
    QCOMPARE(VolumeSerialOfPath("/media/BACKUP/backup/", table), 0x2B2B2B2Bu);
    QCOMPARE(DriveKindOfPath("/media/BACKUP/backup/", table), DriveKind::Removable);
    QCOMPARE(DiskSpaceOfPath("/media/BACKUP/backup/", table).total, qint64(1000));
    QCOMPARE(FindDriveBySerial(0x2B2B2B2Bu, table), QString("/media/BACKUP"));
}

void TestVolumes::pathVolumePresent_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("present");
    QTest::newRow("mounted media folder") << "/media/ann/CARD/photos/a.jpg" << true;
    QTest::newRow("media folder not mounted") << "/media/ann/STICK/a.jpg" << false;
    QTest::newRow("run/media not mounted") << "/run/media/ann/STICK/a.jpg" << false;
    QTest::newRow("mnt not mounted") << "/mnt/usb/a.jpg" << false;
    // Outside the media areas, a path counts as present when its first component exists on this
    // system.
    QTest::newRow("first component exists") << "/tmp/nothing/below/a.txt" << true;
    QTest::newRow("first component missing") << "/qv-no-such-folder/a.txt" << false;
    QTest::newRow("a file directly below the root") << "/a.txt" << true;
    // A relative path is never present.
    QTest::newRow("relative") << "tmp/a.txt" << false;
}

void TestVolumes::pathVolumePresent() {
    QFETCH(QString, path);
    QFETCH(bool, present);
    FakeVolumeTable table;
    table.Add({"/", DriveKind::Fixed, 0x1u});
    table.Add({"/media/ann/CARD", DriveKind::Removable, 0x2u});
    QCOMPARE(PathVolumePresent(path, table), present);
}

void TestVolumes::spaceAndUsage() {
    FakeVolumeTable table;
    table.Add({"/data", DriveKind::Fixed, 0x1u, {300, 1000}});
    QCOMPARE(DiskSpaceOfPath("/data/x", table).free, qint64(300));
    // used is total minus free: 1000 - 300 = 700.
    QCOMPARE(DiskUsageOfPath("/data/x", table).used, qint64(700));
    QCOMPARE(DiskUsageOfPath("/data/x", table).total, qint64(1000));
    // A path on no volume gives total -1 and used 0.
    QCOMPARE(DiskSpaceOfPath("/elsewhere", table).total, qint64(-1));
    QCOMPARE(DiskUsageOfPath("/elsewhere", table).used, qint64(0));
    QCOMPARE(DiskUsageOfPath("/elsewhere", table).total, qint64(-1));
}

void TestVolumes::parseMountInfo() {
    // Fields per mountinfo line are mount ID, parent ID, major:minor, root, mount point, options,
    // optional fields ending at "-", then type, source and super options. "\040" is an octal
    // escape for a space and "\134" for a backslash.
    const QByteArray text =
        "22 1 252:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
        "46 22 7:0 / /media/ann/My\\040Disk rw,nosuid - fuseblk /dev/loop0 rw,user_id=0\n"
        "47 22 0:41 / /mnt/back\\134slash rw - tmpfs tmpfs rw,size=8192k\n"
        "garbage line\n";
    const QList<MountEntry> mounts = ParseMountInfo(text);
    // The garbage line is skipped rather than failing the parse.
    QCOMPARE(mounts.size(), 3);
    QCOMPARE(mounts[0].mountPoint, QString("/"));
    QCOMPARE(mounts[0].fsType, QString("ext4"));
    QCOMPARE(mounts[0].major, 252u);
    QCOMPARE(mounts[1].mountPoint, QString("/media/ann/My Disk"));
    QCOMPARE(mounts[1].source, QString("/dev/loop0"));
    QCOMPARE(mounts[1].minor, 0u);
    // In the C++ literal "\\" is one backslash, so "\134" decodes to a single backslash.
    QCOMPARE(mounts[2].mountPoint, QString("/mnt/back\\slash"));
    QCOMPARE(mounts[2].mountId, quint64(47));
}

void TestVolumes::serialFromUuid_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<quint32>("serial");
    // For vfat and exFAT the serial is the eight hex digits without the dash.
    QTest::newRow("vfat") << "vfat"
                          << "1A2B-3C4D" << 0x1A2B3C4Du;
    QTest::newRow("exfat") << "exfat"
                           << "1A2B-3C4E" << 0x1A2B3C4Eu;
    // For NTFS it is the last eight of sixteen hex digits.
    QTest::newRow("ntfs low half") << "ntfs"
                                   << "0123456789ABCDEF" << 0x89ABCDEFu;
    // For ext4 it is the first eight hex digits, whatever their letter case.
    QTest::newRow("ext4") << "ext4"
                          << "1a2b3c4d-0000-4000-8000-000000000001" << 0x1A2B3C4Du;
    // An empty UUID, or one too short to cut eight digits from, gives 0.
    QTest::newRow("none") << "ext4"
                          << "" << 0u;
    QTest::newRow("short ntfs") << "ntfs"
                                << "1234" << 0u;
}

void TestVolumes::serialFromUuid() {
    QFETCH(QString, type);
    QFETCH(QString, uuid);
    QFETCH(quint32, serial);
    QCOMPARE(SerialFromUuid(type, uuid), serial);
}

void TestVolumes::ext4VolumeFoundByUuidSerial() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    auto volume = TestVolume::Ext4(16);
    QVERIFY(volume);
    QCOMPARE(VolumeSerialOfPath(volume->mountPoint() + "/backup/"), volume->serial());
    QCOMPARE(DriveKindOfPath(volume->mountPoint()), DriveKind::Fixed);
    QCOMPARE(FindDriveBySerial(volume->serial()), volume->mountPoint());
    const QString before = volume->mountPoint();
    // After the volume moves, the same serial leads to its new mount point.
    QVERIFY(volume->RemountElsewhere());
    QVERIFY(volume->mountPoint() != before);
    QCOMPARE(FindDriveBySerial(volume->serial()), volume->mountPoint());
}

void TestVolumes::vfatVolumeFoundBySerial() {
    REQUIRE_VOLUME(TestVolume::Kind::Vfat);
    auto volume = TestVolume::Vfat(16);
    QVERIFY(volume);
    QCOMPARE(VolumeSerialOfRoot(volume->mountPoint()), volume->serial());
    QCOMPARE(FindDriveBySerial(volume->serial()), volume->mountPoint());
    QVERIFY(volume->RemountElsewhere());
    QCOMPARE(FindDriveBySerial(volume->serial()), volume->mountPoint());
}

void TestVolumes::namesHeldExactly_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("exact");
    QTest::newRow("ext4") << int(TestVolume::Kind::Ext4) << true;
    QTest::newRow("tmpfs") << int(TestVolume::Kind::Tmpfs) << true;
    QTest::newRow("FAT, ignores letter case") << int(TestVolume::Kind::Vfat) << false;
    QTest::newRow("exFAT, ignores letter case") << int(TestVolume::Kind::Exfat) << false;
}

// Only where a name found is that very name may the copy skip listing a
// folder to tell its own older copy from another name's.
void TestVolumes::namesHeldExactly() {
    QFETCH(int, kind);
    QFETCH(bool, exact);
    REQUIRE_VOLUME(TestVolume::Kind(kind));
    auto volume = TestVolume::Make(TestVolume::Kind(kind), 16);
    QVERIFY(volume);
    const Folder root = Folder::Open(volume->mountPoint());
    QVERIFY(root.IsOpen());
    QCOMPARE(root.HoldsNamesExactly(), exact);
    QCOMPARE(root.MakeChild("Sub").HoldsNamesExactly(), exact);
    // A Folder that was never opened never claims to hold names exactly.
    QVERIFY(!Folder().HoldsNamesExactly());
}

void TestVolumes::ramDisk() {
    REQUIRE_VOLUME(TestVolume::Kind::Tmpfs);
    auto volume = TestVolume::Tmpfs(8);
    QVERIFY(volume);
    QCOMPARE(DriveKindOfPath(volume->mountPoint() + "/x"), DriveKind::RamDisk);
    // A RAM disk still gets a non-zero serial, and that serial finds it again.
    const quint32 serial = VolumeSerialOfPath(volume->mountPoint());
    QVERIFY(serial != 0);
    QCOMPARE(FindDriveBySerial(serial), volume->mountPoint());
}

void TestVolumes::pathsOnNoVolume() {
    // These use the live mount table. /proc is mounted but its kind is Unknown with serial 0,
    // while an unmounted media path is NoRootDir with free space -1.
    QCOMPARE(VolumeSerialOfPath("/media/nobody/NOT-MOUNTED/backup/"), 0u);
    QCOMPARE(DriveKindOfPath("/media/nobody/NOT-MOUNTED/backup/"), DriveKind::NoRootDir);
    QCOMPARE(VolumeSerialOfPath("/proc/self"), 0u);
    QCOMPARE(DriveKindOfPath("/proc/self"), DriveKind::Unknown);
    QCOMPARE(DiskSpaceOfPath("/media/nobody/NOT-MOUNTED").free, qint64(-1));
}

void TestVolumes::spaceMatchesDf() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    auto volume = TestVolume::Ext4(32);
    QVERIFY(volume);
    QString df;
    QVERIFY(test::Run("df", {"-B1", "--output=avail,size", volume->mountPoint()}, &df));
    // df prints a header and then one line. With -B1 that last line holds the available space and
    // the size, both in bytes.
    const QStringList numbers = df.split('\n').last().simplified().split(' ');
    QCOMPARE(numbers.size(), 2);
    const DiskSpace space = DiskSpaceOfPath(volume->mountPoint() + "/");
    QCOMPARE(space.free, numbers[0].toLongLong());
    QCOMPARE(space.total, numbers[1].toLongLong());
    // Usage follows from the same measurement: total minus free.
    QCOMPARE(DiskUsageOfPath(volume->mountPoint()).used, space.total - space.free);
}

void TestVolumes::relocateOntoTheNewMountPoint() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    auto volume = TestVolume::Ext4(16);
    QVERIFY(volume);
    QVERIFY(QDir().mkpath(volume->mountPoint() + "/backup/2024"));
    const QString oldTarget = volume->mountPoint() + "/backup/2024/";
    QVERIFY(volume->RemountElsewhere());
    // The old target lies below the old mount point and keeps its tail below the new one.
    QCOMPARE(RelocatePathToMount(oldTarget, volume->mountPoint()),
             volume->mountPoint() + "/backup/2024/");
    // With nothing of the old path existing on the disk, the answer is the new mount point's root.
    QCOMPARE(RelocatePathToMount("/media/old/DISK/nothing/here/", volume->mountPoint()),
             volume->mountPoint() + "/");
}

// The same on a real volume, mounted (bound) at a /media/NAME-style place.
void TestVolumes::mediaNameMountOnARealVolume() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    auto volume = TestVolume::Ext4(16);
    QVERIFY(volume);
    // A random hex name keeps this mount apart from any other under /media.
    const QString place =
        QString("/media/qv-test-%1").arg(QString::number(test::RandomSerial(), 16).toUpper());
    // Its destructor runs whichever QVERIFY returns early. It unmounts only if the mount succeeded
    // and removes /media only if it did not exist before; madeMedia is read on construction,
    // before mkpath.
    struct Cleanup {
        QString place;
        bool madeMedia = !QDir("/media").exists();
        bool mounted = false;
        ~Cleanup() {
            if (mounted)
                test::Run("umount", {place});
            QDir().rmdir(place);
            if (madeMedia)
                QDir().rmdir("/media");
        }
    } cleanup{place};
    QVERIFY(QDir().mkpath(place));
    QVERIFY(test::Run("mount", {"--bind", volume->mountPoint(), place}));
    // Set only after the mount succeeded, so a failed mount is never unmounted.
    cleanup.mounted = true;
    QVERIFY(QDir().mkpath(place + "/backup"));
    QCOMPARE(VolumeSerialOfPath(place + "/backup/"), volume->serial());
    QCOMPARE(DriveKindOfPath(place + "/backup/"), DriveKind::Fixed);
    QVERIFY(DiskSpaceOfPath(place + "/backup/").total > 0);
    QVERIFY(PathVolumePresent(place + "/backup/x"));

    // A backup onto it finds its disk and writes its copy there.
    test::BackupBench bench;
    test::WriteFile(bench.source + "/a.txt", 1000, 'a');
    bench.Target(place + "/backup/");
    bench.Run();
    // On failure the message shows the bench's view lines.
    QVERIFY2(QFileInfo::exists(bench.Mirror(place + "/backup/") + "a.txt"),
             qPrintable(bench.view.lines.join('\n')));
    // The catalogue must list the copied file once.
    QCOMPARE(bench.Rows("SELECT FileName FROM BackupLog"), QStringList{"a.txt"});
}

// A disk whose root was the target, mounted at …/BACKUP, holding a folder of
// the user's named BACKUP, moved to …/BACKUP1: the target is the disk's root
// (which holds the catalogue copy and BackupDisk), not BACKUP1/BACKUP.
void TestVolumes::relocatePrefersTheFolderWithTheBackup() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    auto volume = TestVolume::Ext4(16);
    QVERIFY(volume);
    const QString oldRoot = volume->mountPoint() + "/";
    const QString lastName = volume->mountPoint().section('/', -1);
    // The disk holds a folder with its mount point's last name, a BackupDisk folder at its root,
    // and a deeper folder with the same name that holds BackupDisk.
    QVERIFY(QDir().mkpath(oldRoot + lastName + "/photos"));
    QVERIFY(QDir().mkpath(oldRoot + "BackupDisk/home"));
    QVERIFY(QDir().mkpath(oldRoot + "deep/" + lastName + "/BackupDisk"));
    QVERIFY(volume->RemountElsewhere());
    const QString now = volume->mountPoint();
    // The root wins over now/lastName because the root holds BackupDisk.
    QCOMPARE(RelocatePathToMount(oldRoot, now), now + "/");
    QCOMPARE(FoldersBelowMount(oldRoot, now), QStringList());
    // A marked folder deeper down still wins over an unmarked longer one.
    const QString oldDeep = "/elsewhere/deep/" + lastName + "/";
    QCOMPARE(RelocatePathToMount(oldDeep, now), now + "/deep/" + lastName + "/");
    // The catalogue copy marks the folder as well.
    QVERIFY(QDir(now + "/BackupDisk").removeRecursively());
    QVERIFY(QDir().mkpath(now + "/deep/" + lastName));
    {
        // A catalogue copy at the root marks it just as BackupDisk did.
        QFile copy(now + "/Quorvel.BackupInfo");
        QVERIFY(copy.open(QIODevice::WriteOnly));
    }
    QCOMPARE(RelocatePathToMount(oldRoot, now), now + "/");
    // Without any mark the longest existing folder is taken, as before.
    QVERIFY(QFile::remove(now + "/Quorvel.BackupInfo"));
    // With no marks left, the folder named like the old mount point's last component is taken.
    QCOMPARE(RelocatePathToMount(oldRoot, now), now + "/" + lastName + "/");
}

QTEST_GUILESS_MAIN(TestVolumes)
#include "tst_volumes.moc"
