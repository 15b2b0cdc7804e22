#include "gui/DiskArrivalWatch.h"

#include "platform/VolumeTable.h"
#include "platform/Volumes.h"

#include <QSocketNotifier>

#include <utility>

namespace quorvel {

DiskArrivalWatch::DiskArrivalWatch(const VolumeTable& volumes,
                                   std::function<quint32()> targetSerial, QObject* parent)
    : QObject(parent), volumes_(volumes), targetSerial_(std::move(targetSerial)),
      known_(MountKeys()) {
    setObjectName(QStringLiteral("DiskArrivalWatch"));
    if (table_.Descriptor() < 0)
        return;
    notifier_ = new QSocketNotifier(table_.Descriptor(), QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        try {
            MountsChanged();
        } catch (...) {
            // the next change of the table is looked at afresh
        }
    });
}

bool DiskArrivalWatch::Watching() const {
    return notifier_ != nullptr;
}

namespace {

// The kernel hands a freed mount id to the next mount: with the device and
// the folder, a mount made since is told from one that was there.
QString MountKey(const MountEntry& mount) {
    return QString::number(mount.mountId) + QLatin1Char(' ') + QString::number(mount.major) +
           QLatin1Char(':') + QString::number(mount.minor) + QLatin1Char(' ') + mount.mountPoint;
}

} // namespace

QSet<QString> DiskArrivalWatch::MountKeys() const {
    QSet<QString> keys;
    for (const MountEntry& mount : volumes_.Mounts())
        keys.insert(MountKey(mount));
    return keys;
}

void DiskArrivalWatch::MountsChanged() {
    table_.Rearm();
    const QSet<QString> before = std::exchange(known_, MountKeys());
    const QString mountPoint = FindDriveBySerial(targetSerial_(), volumes_);
    if (mountPoint.isEmpty())
        return;
    for (const MountEntry& mount : volumes_.Mounts())
        if (mount.mountPoint == mountPoint && !before.contains(MountKey(mount))) {
            Q_EMIT targetArrived();
            return;
        }
}

} // namespace quorvel
