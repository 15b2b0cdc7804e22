#pragma once

#include "platform/FileSystemRules.h"
#include "platform/Volumes.h"

#include <QElapsedTimer>
#include <QString>

#include <optional>

namespace quorvel {

struct TaskHost;

// Whether the next file fits on the target, with the numbers a pass reports.
enum class SpaceCheck {
    Enough = 0,
    Full = 1,
    Unavailable = 3,
    NeverFits = 4,             // larger than the whole volume: no disk of its size will do
    TooLargeForFileSystem = 5, // larger than the largest file the filesystem holds
};

// The free space on the target as the walk spends it: measured now and then,
// estimated from the copies made in between.
class TargetSpace {
public:
    explicit TargetSpace(TaskHost& host);

    // Whether a file of size bytes fits at targetPath, the catalogue's own
    // reserve kept free. A network volume that cannot be measured is waited
    // for up to a minute.
    SpaceCheck Check(qint64 size, const QString& targetPath);
    // How many bytes more must be free for a file of size to fit at
    // targetPath (measured now); 0 when it fits or the target cannot be
    // measured.
    qint64 Shortfall(qint64 size, const QString& targetPath);
    // What the filesystem of targetPath holds (looked up once a pass).
    const FileSystemRules& RulesOf(const QString& targetPath);

    static constexpr int kSpaceMeasureMilliseconds = 250;
    static constexpr qint64 kSpaceMargin = 8 << 20;

private:
    TaskHost& host_;
    TargetVolume targetVolume_;
    // The target's last measurement and what was copied since.
    std::optional<DiskSpace> measured_;
    qint64 measuredReserve_ = 0;
    qint64 spentSince_ = 0;
    QElapsedTimer sinceMeasure_;
    std::optional<FileSystemRules> rules_;
};

} // namespace quorvel
