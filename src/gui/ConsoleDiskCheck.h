#pragma once

#include "engine/BackupOutcome.h"
#include "engine/BackupTask.h"
#include "engine/CopyControl.h"

namespace quorvel {

// The desktop program's read check of the backup disk (disks/BackupDiskCheck.h):
// after a backup when the strategy's "每 N 天检查一次备份磁盘" is due, or alone
// from the menu ("检查备份磁盘"). Either way it runs as the task on the main
// thread, with the progress view, the stop flag and the end popup of a
// backup; the result list goes to the progress lines.

// The scheduled check, for RunBackupTask: when due and the target disk is
// connected it reads the disk and answers the lines for the end popup.
AfterBackup ScheduledDiskCheck(BackupEnvironment& environment, const CopyControl& control);

// The check alone: a popup with its summary, MSG_TASK_DONE to the control's
// window at the end.
BackupOutcome RunDiskCheckTask(BackupEnvironment& environment, const CopyControl& control);

} // namespace quorvel
