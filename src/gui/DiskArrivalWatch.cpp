#include "gui/DiskArrivalWatch.h"

#include "platform/Volumes.h"

#include <QSocketNotifier>

#include <utility>

namespace quorvel {

DiskArrivalWatch::DiskArrivalWatch(const VolumeTable& volumes,
                                   std::function<quint32()> targetSerial, QObject* parent)
    : QObject(parent), volumes_(volumes), targetSerial_(std::move(targetSerial)) {
    setObjectName(QStringLiteral("DiskArrivalWatch"));
    serial_ = targetSerial_();
    mounted_ = TargetMounted(serial_);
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

bool DiskArrivalWatch::TargetMounted(quint32 serial) const {
    // 0 and the high values are no volume serial.
    if (serial == 0 || serial >= 0xFFFF0000u)
        return false;
    return !FindDriveBySerial(serial, volumes_).isEmpty();
}

void DiskArrivalWatch::MountsChanged() {
    table_.Rearm();
    const quint32 serial = targetSerial_();
    const bool mounted = TargetMounted(serial);
    const bool arrived = mounted && !mounted_ && serial == serial_;
    serial_ = serial;
    mounted_ = mounted;
    if (arrived)
        Q_EMIT targetArrived();
}

} // namespace quorvel
