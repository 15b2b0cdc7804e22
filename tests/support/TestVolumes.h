#pragma once

#include "platform/VolumeTable.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// Skips the running test where volumes of kind cannot be mounted.
#define REQUIRE_VOLUME(kind)                                                                       \
    do {                                                                                           \
        QString whyNot;                                                                            \
        if (!::quorvel::test::TestVolume::Available(kind, &whyNot))                                \
            QSKIP(qPrintable(whyNot));                                                             \
    } while (false)

namespace quorvel::test {

// A real filesystem mounted for one test (needs root). The destructor
// unmounts it and detaches its loop device, also when the test failed.
class TestVolume {
public:
    enum class Kind { Ext4, Vfat, Exfat, Tmpfs };

    // Volumes get a fresh random UUID or serial unless one is given: the
    // machine is shared, and a fixed one can meet another volume mounted now.
    // An ext4 image ("1a2b3c4d-…").
    static std::unique_ptr<TestVolume> Ext4(int megabytes, const QString& uuid = {});
    // A FAT image ("1A2B3C4D"), mounted through fusefat; FAT16 below 256 MiB.
    static std::unique_ptr<TestVolume> Vfat(int megabytes, const QString& serial = {});
    // An exFAT image, mounted through exfat-fuse.
    static std::unique_ptr<TestVolume> Exfat(int megabytes);
    // A RAM disk.
    static std::unique_ptr<TestVolume> Tmpfs(int megabytes);
    // One of the kinds above, with a fresh identity.
    static std::unique_ptr<TestVolume> Make(Kind kind, int megabytes);

    // Whether this process can mount test volumes (root, loop devices, fusefat).
    static bool Available(Kind kind, QString* why = nullptr);

    ~TestVolume();
    TestVolume(const TestVolume&) = delete;
    TestVolume& operator=(const TestVolume&) = delete;

    QString mountPoint() const { return mountPoint_; } // no trailing "/"
    QString image() const { return image_; }
    // The 32-bit serial the program reads for the volume (0 for a RAM disk).
    quint32 serial() const { return serial_; }
    bool mounted() const { return !mountPoint_.isEmpty(); }

    void Unmount();
    // Unmounts and mounts the same image at a new folder (a moved disk).
    bool RemountElsewhere();
    // Mounts it again read-only in place: nothing on it can be written, not
    // even by root.
    bool RemountReadOnly();

private:
    TestVolume(Kind kind);
    bool Mount();

    Kind kind_;
    QTemporaryDir work_;
    QString image_;
    QString mountPoint_;
    QString loopDevice_;
    int mounts_ = 0;
    int tmpfsMegabytes_ = 8;
    quint32 serial_ = 0;
};

// A random volume serial that the program takes for one (not 0, not FFFFxxxx).
quint32 RandomSerial();

// Runs a command; true when it exits 0. Output goes to *output when given.
bool Run(const QString& program, const QStringList& arguments, QString* output = nullptr);

// A volume table made up by a test: every mount with its kind, serial and space.
class FakeVolumeTable final : public VolumeTable {
public:
    struct Volume {
        QString mountPoint;
        DriveKind kind = DriveKind::Fixed;
        quint32 serial = 0;
        DiskSpace space{1 << 20, 1 << 30};
        QString fsType = QStringLiteral("ext4");
    };
    void Add(const Volume& volume) { volumes_.append(volume); }
    // The mount points measured so far, in order.
    mutable QStringList measured;
    void Clear() { volumes_.clear(); }

    QList<MountEntry> Mounts() const override;
    std::optional<MountEntry> MountOf(const QString& path) const override;
    DriveKind KindOf(const MountEntry& mount) const override;
    quint32 SerialOf(const MountEntry& mount) const override;
    DiskSpace SpaceOf(const MountEntry& mount) const override;
    bool StillMounted(const MountEntry& mount) const override { return Find(mount) != nullptr; }

private:
    const Volume* Find(const MountEntry& mount) const;
    QList<Volume> volumes_;
};

} // namespace quorvel::test
