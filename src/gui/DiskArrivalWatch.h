#pragma once

#include "platform/MountTableWatch.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QSocketNotifier;

namespace quorvel {

class VolumeTable;

// Tells when the backup target's disk is mounted: the kernel's mount table
// is watched (no polling), and after each change the disk with the target's
// volume serial is looked for at every mount point. It has arrived when the
// mount it is found at is new since the table was last read; a disk that
// stays mounted, or a target changed meanwhile, is no arrival.
class DiskArrivalWatch final : public QObject {
    Q_OBJECT
public:
    // targetSerial answers the stored serial of the target's disk each time.
    DiskArrivalWatch(const VolumeTable& volumes, std::function<quint32()> targetSerial,
                     QObject* parent);

    // Whether the mount table can be watched at all.
    bool Watching() const;

Q_SIGNALS:
    // The target's disk has just been mounted.
    void targetArrived();

private:
    void MountsChanged();
    // The mounts there are now, each by its id, device and folder.
    QSet<QString> MountKeys() const;

    const VolumeTable& volumes_;
    std::function<quint32()> targetSerial_;
    MountTableWatch table_;
    QSocketNotifier* notifier_ = nullptr;
    QSet<QString> known_; // the mounts when the table was last read
};

} // namespace quorvel
