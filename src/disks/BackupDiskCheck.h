#pragma once

#include "engine/CopyControl.h"
#include "engine/FileCopy.h"
#include "platform/VolumeTable.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace quorvel {

class Clock;
class ProgressView;

// How a read check of one backup disk went.
struct BackupDiskCheckReport {
    bool ran = false;     // the disk was connected and its copies were read
    bool stopped = false; // the stop flag ended it early
    int checked = 0;
    int problems = 0;
    int damaged = 0;     // of the problems, copies whose content differs
    int setAside = 0;    // of those, moved aside with their rows removed
    QStringList results; // every finding, and what became of each damaged copy
    QStringList summary; // the lines for the end popup
};

// Reads every newest copy on the backup disk of serial, when it is
// connected, and compares each with its recorded size, time and digest
// (CopyChecker); damaged copies are set aside (DamagedCopies) for the next
// backup to copy again. The view shows the progress, the work log the start,
// each damaged copy and the end; the stop flag of control ends the check
// after the chunk at hand; pump lets the window handle its events.
BackupDiskCheckReport CheckBackupDisk(quint32 serial, ProgressView& view,
                                      const CopyControl& control, const Clock& clock,
                                      const EventPump& pump,
                                      const VolumeTable& volumes = SystemVolumes());

} // namespace quorvel
