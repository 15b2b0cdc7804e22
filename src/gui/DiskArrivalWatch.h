#pragma once

#include "platform/MountTableWatch.h"

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace quorvel {

class VolumeTable;

// Tells when the backup target's disk is mounted: the kernel's mount table
// is watched (no polling), and after each change the disk with the target's
// volume serial is looked for at every mount point. A disk that was already
// mounted, or a target changed meanwhile, is no arrival.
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
    bool TargetMounted(quint32 serial) const;

    const VolumeTable& volumes_;
    std::function<quint32()> targetSerial_;
    MountTableWatch table_;
    QSocketNotifier* notifier_ = nullptr;
    quint32 serial_ = 0;
    bool mounted_ = false;
};

} // namespace quorvel
