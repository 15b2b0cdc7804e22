#include "engine/TargetSpace.h"

#include "catalogue/CatalogueCompaction.h"
#include "engine/ProgressView.h"
#include "engine/TaskHost.h"
#include "platform/VolumeTable.h"

namespace quorvel {

TargetSpace::TargetSpace(TaskHost& host) : host_(host), targetVolume_(host.volumes) {}

const FileSystemRules& TargetSpace::RulesOf(const QString& targetPath) {
    if (!rules_) {
        const std::optional<MountEntry> mount = host_.volumes.MountOf(targetPath);
        rules_ = mount ? FileSystemRulesOf(*mount) : FileSystemRules{};
    }
    return *rules_;
}

qint64 TargetSpace::Shortfall(qint64 size, const QString& targetPath) {
    const DiskSpace space = targetVolume_.SpaceOf(targetPath);
    if (space.total <= 0)
        return 0;
    return qMax<qint64>(0, size + CatalogueSpaceReserve() - space.free);
}

SpaceCheck TargetSpace::Check(qint64 size, const QString& targetPath) {
    // A file the filesystem cannot hold is refused before any byte moves.
    const qint64 largest = RulesOf(targetPath).LargestFile();
    if (largest >= 0 && size > largest)
        return SpaceCheck::TooLargeForFileSystem;
    // Between measurements the copies made since the last one are counted
    // off its free space, whole blocks and an entry each; the disk is
    // measured again after a short while or once the estimate comes near
    // what this file needs.
    const qint64 unit = measured_ ? qMax<qint64>(measured_->block, 512) : 4096;
    const qint64 blocks = (size + 2 * unit - 1) / unit * unit;
    if (measured_ && sinceMeasure_.elapsed() < kSpaceMeasureMilliseconds &&
        measured_->free - spentSince_ - blocks - measuredReserve_ >= kSpaceMargin &&
        targetVolume_.StillMounted()) {
        spentSince_ += blocks;
        return SpaceCheck::Enough;
    }
    measured_.reset();
    const qint64 reserve = CatalogueSpaceReserve();
    DiskSpace space = targetVolume_.SpaceOf(targetPath);
    // Only a volume whose size cannot be read is unmeasurable: an empty FAT
    // volume reports as much free space as it has in all.
    if (space.total <= 0) {
        if (DriveKindOfPath(targetPath, host_.volumes) != DriveKind::Remote)
            return SpaceCheck::Unavailable;
        host_.view.SetStatusText(QStringLiteral("正在检测网络连接！"));
        QElapsedTimer waited;
        waited.start();
        while (space.total <= 0) {
            PumpEvents(host_.pump);
            SleepFor(host_.sleep, 200);
            space = targetVolume_.SpaceOf(targetPath);
            if (space.total > 0)
                break;
            if (waited.elapsed() > 60000)
                return SpaceCheck::Unavailable;
        }
    }
    if (size + reserve > space.total)
        return SpaceCheck::NeverFits;
    if (size + reserve > space.free)
        return SpaceCheck::Full;
    measured_ = space;
    measuredReserve_ = reserve;
    const qint64 measuredUnit = qMax<qint64>(space.block, 512);
    spentSince_ = (size + 2 * measuredUnit - 1) / measuredUnit * measuredUnit;
    sinceMeasure_.start();
    return SpaceCheck::Enough;
}

} // namespace quorvel
