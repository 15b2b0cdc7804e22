/*
 * Builds real filesystems for tests. Each factory makes a sparse image in a temporary work folder,
 * formats it with a given or random serial, attaches it to a loop device and mounts it; Tmpfs
 * instead mounts a size-limited tmpfs. Any failing step makes the factory return null. Unmount
 * undoes the mount and then the loop device, and the destructor calls it. Available checks for
 * root, tools and devices beforehand so a test can skip with a reason. FakeVolumeTable answers the
 * same mount questions from the volumes a test lists, without touching the system.
 */
#include "TestVolumes.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <unistd.h>

namespace quorvel::test {

// Merges stdout and stderr and gives up after a minute, killing and reaping the process. Output,
// when asked for, is the trimmed merged text. Success means a normal exit with status 0.
bool Run(const QString& program, const QStringList& arguments, QString* output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool TestVolume::Available(Kind kind, QString* why) {
    auto fail = [&](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (::geteuid() != 0)
        return fail(QStringLiteral("mounting test volumes needs root"));
    // Tmpfs needs no tools and no loop device, only root.
    const QStringList tools = kind == Kind::Ext4    ? QStringList{"mkfs.ext4", "losetup"}
                              : kind == Kind::Vfat  ? QStringList{"mkfs.vfat", "losetup", "fusefat"}
                              : kind == Kind::Exfat ? QStringList{"mkfs.exfat", "tune.exfat",
                                                                  "losetup", "mount.exfat-fuse"}
                                                    : QStringList{};
    // Each tool is looked up on PATH first and then in the sbin folders.
    for (const QString& tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty() &&
            QStandardPaths::findExecutable(tool, {"/sbin", "/usr/sbin"}).isEmpty())
            return fail(tool + QStringLiteral(" is not installed"));
    if (kind != Kind::Tmpfs && !QFile::exists(QStringLiteral("/dev/loop-control")))
        return fail(QStringLiteral("no loop devices"));
    if ((kind == Kind::Vfat || kind == Kind::Exfat) && !QFile::exists(QStringLiteral("/dev/fuse")))
        return fail(QStringLiteral("no /dev/fuse"));
    return true;
}

TestVolume::TestVolume(Kind kind) : kind_(kind) {
    image_ = work_.filePath(QStringLiteral("volume.img"));
}

TestVolume::~TestVolume() {
    Unmount();
}

// Draws again on zero and on any value at or above 0xFFFF0000, so every serial returned lies in
// 1..0xFFFEFFFF.
quint32 RandomSerial() {
    for (;;) {
        const quint32 serial = QRandomGenerator::system()->generate();
        if (serial != 0 && serial < 0xFFFF0000u)
            return serial;
    }
}

std::unique_ptr<TestVolume> TestVolume::Ext4(int megabytes, const QString& uuid) {
    std::unique_ptr<TestVolume> volume(new TestVolume(Kind::Ext4));
    QString id = uuid;
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The first eight hex digits of the UUID are replaced by the serial, so serial 0x1a2b3c4d
        // gives a UUID starting "1a2b3c4d-". The next line reads the serial back from there.
        id.replace(0, 8, QStringLiteral("%1").arg(RandomSerial(), 8, 16, QLatin1Char('0')));
    }
    // For a caller-given uuid, the serial is likewise its first eight characters parsed as hex;
    // text that is not hex gives 0.
    volume->serial_ = id.left(8).toUInt(nullptr, 16);
    if (!Run("truncate", {"-s", QStringLiteral("%1M").arg(megabytes), volume->image_}) ||
        !Run("mkfs.ext4", {"-q", "-F", "-U", id, "-m", "0", volume->image_}) || !volume->Mount())
        return nullptr;
    return volume;
}

std::unique_ptr<TestVolume> TestVolume::Vfat(int megabytes, const QString& serial) {
    std::unique_ptr<TestVolume> volume(new TestVolume(Kind::Vfat));
    // A random serial is written as eight upper-case hex digits, so 0x00ab12cd becomes "00AB12CD".
    // That text is passed to mkfs.vfat as the volume id.
    const QString id =
        serial.isEmpty()
            ? QStringLiteral("%1").arg(RandomSerial(), 8, 16, QLatin1Char('0')).toUpper()
            : serial;
    volume->serial_ = id.toUInt(nullptr, 16);
    if (!Run("truncate", {"-s", QStringLiteral("%1M").arg(megabytes), volume->image_}) ||
        !Run("mkfs.vfat", {"-i", id, volume->image_}) || !volume->Mount())
        return nullptr;
    return volume;
}

std::unique_ptr<TestVolume> TestVolume::Exfat(int megabytes) {
    std::unique_ptr<TestVolume> volume(new TestVolume(Kind::Exfat));
    // The exFAT serial is set after formatting, with tune.exfat, written as 0x followed by eight
    // hex digits.
    volume->serial_ = RandomSerial();
    if (!Run("truncate", {"-s", QStringLiteral("%1M").arg(megabytes), volume->image_}) ||
        !Run("mkfs.exfat", {volume->image_}) ||
        !Run("tune.exfat",
             {"-I", QStringLiteral("0x%1").arg(volume->serial_, 8, 16, QLatin1Char('0')),
              volume->image_}) ||
        !volume->Mount())
        return nullptr;
    return volume;
}

std::unique_ptr<TestVolume> TestVolume::Tmpfs(int megabytes) {
    std::unique_ptr<TestVolume> volume(new TestVolume(Kind::Tmpfs));
    volume->tmpfsMegabytes_ = megabytes;
    return volume->Mount() ? std::move(volume) : nullptr;
}

// Tests run side by side may reach for the same free loop device; retry.
bool AttachLoop(const QString& image, QString& device) {
    // Makes up to ten attempts 100 ms apart, about one second in all. device receives the path
    // losetup prints.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (Run("losetup", {"-f", "--show", image}, &device))
            return true;
        QThread::msleep(100);
    }
    return false;
}

bool TestVolume::Mount() {
    // Each mount gets a new numbered folder (mnt1, mnt2, ...), so a remount never reuses the point
    // of an earlier mount.
    const QString point = work_.filePath(QStringLiteral("mnt%1").arg(++mounts_));
    QDir().mkpath(point);
    bool ok = false;
    switch (kind_) {
    case Kind::Ext4:
        ok = AttachLoop(image_, loopDevice_) && Run("mount", {loopDevice_, point});
        break;
    case Kind::Vfat:
        ok = AttachLoop(image_, loopDevice_) &&
             Run("fusefat", {"-o", "rw+,blkdev,fsname=" + loopDevice_, loopDevice_, point});
        break;
    case Kind::Exfat:
        ok = AttachLoop(image_, loopDevice_) && Run("mount.exfat-fuse", {loopDevice_, point});
        break;
    case Kind::Tmpfs:
        ok = Run("mount", {"-t", "tmpfs", "-o", QStringLiteral("size=%1m").arg(tmpfsMegabytes_),
                           "tmpfs", point});
        break;
    }
    // On failure the loop device is detached and cleared, so a failed attempt leaves nothing
    // attached. mountPoint_ is left as it was.
    if (!ok) {
        if (!loopDevice_.isEmpty())
            Run("losetup", {"-d", loopDevice_});
        loopDevice_.clear();
        return false;
    }
    mountPoint_ = point;
    return true;
}

void TestVolume::Unmount() {
    if (!mountPoint_.isEmpty()) {
        // A busy mount is retried, then detached lazily so nothing is left behind.
        bool done = false;
        // Tries up to twenty times, 100 ms apart, before falling back to a lazy unmount.
        for (int attempt = 0; attempt < 20 && !done; ++attempt) {
            done = Run("umount", {mountPoint_});
            if (!done)
                QThread::msleep(100);
        }
        if (!done)
            Run("umount", {"-l", mountPoint_});
        mountPoint_.clear();
    }
    // The loop device is released only after the mount on it is gone.
    if (!loopDevice_.isEmpty()) {
        Run("losetup", {"-d", loopDevice_});
        loopDevice_.clear();
    }
}

bool TestVolume::RemountReadOnly() {
    // Returns false at once when nothing is mounted.
    return mounted() && Run("mount", {"-o", "remount,ro", mountPoint_});
}

// Gives the same image a new mount point, the next mntN, and, for loop-backed kinds, a new loop
// device.
bool TestVolume::RemountElsewhere() {
    Unmount();
    return Mount();
}

// Each fake volume becomes an entry whose source is "fake:" followed by its mount point. The list
// is sorted by mount point, so its order never depends on the order in which volumes were added.
QList<MountEntry> FakeVolumeTable::Mounts() const {
    QList<MountEntry> mounts;
    for (const Volume& volume : volumes_) {
        MountEntry entry;
        entry.mountPoint = volume.mountPoint;
        entry.fsType = volume.fsType;
        entry.source = QStringLiteral("fake:") + volume.mountPoint;
        mounts.append(entry);
    }
    std::sort(mounts.begin(), mounts.end(),
              [](const MountEntry& a, const MountEntry& b) { return a.mountPoint < b.mountPoint; });
    return mounts;
}

std::optional<MountEntry> FakeVolumeTable::MountOf(const QString& path) const {
    // Resolves the path against the sorted fake list with MountOfPathIn.
    return MountOfPathIn(Mounts(), path);
}

// Matches by mount point alone; if two volumes share a point, the first one listed wins.
const FakeVolumeTable::Volume* FakeVolumeTable::Find(const MountEntry& mount) const {
    for (const Volume& volume : volumes_)
        if (volume.mountPoint == mount.mountPoint)
            return &volume;
    return nullptr;
}

DriveKind FakeVolumeTable::KindOf(const MountEntry& mount) const {
    const Volume* volume = Find(mount);
    // A mount with no fake volume reads as NoRootDir here, serial 0 in SerialOf and an empty
    // DiskSpace in SpaceOf.
    return volume ? volume->kind : DriveKind::NoRootDir;
}

quint32 FakeVolumeTable::SerialOf(const MountEntry& mount) const {
    const Volume* volume = Find(mount);
    return volume ? volume->serial : 0;
}

DiskSpace FakeVolumeTable::SpaceOf(const MountEntry& mount) const {
    // Every space query is recorded, including those for unknown mounts, so a test can check which
    // points were measured.
    measured.append(mount.mountPoint);
    const Volume* volume = Find(mount);
    return volume ? volume->space : DiskSpace{};
}

// Ext4 is built both for Kind::Ext4 and, after the switch, for any value outside the listed kinds.
std::unique_ptr<TestVolume> TestVolume::Make(Kind kind, int megabytes) {
    switch (kind) {
    case Kind::Vfat:
        return Vfat(megabytes);
    case Kind::Exfat:
        return Exfat(megabytes);
    case Kind::Tmpfs:
        return Tmpfs(megabytes);
    case Kind::Ext4:
        break;
    }
    return Ext4(megabytes);
}

} // namespace quorvel::test
