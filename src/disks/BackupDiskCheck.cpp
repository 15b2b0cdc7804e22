/*
 * Runs a full read check of one backup disk and sums up the outcome in a report. It finds the
 * disk's mount point by serial and takes that disk's recorded copies from the catalogue. It hands
 * those copies to a CopyChecker that reads each one to its end. Each copy found damaged is then
 * moved aside through DamagedCopies. The work log gets the start line, each set-aside outcome and
 * the end line; the summary gets the end line plus the counts of damaged copies and of copies
 * without a digest.
 */
#include "disks/BackupDiskCheck.h"

#include "disks/CopyCheck.h"
#include "disks/CopyVersions.h"
#include "disks/DamagedCopies.h"
#include "engine/ProgressView.h"
#include "engine/TextForms.h"
#include "engine/WorkLog.h"
#include "platform/Clock.h"
#include "platform/Volumes.h"

#include <algorithm>
#include <span>

namespace quorvel {

BackupDiskCheckReport CheckBackupDisk(quint32 serial, ProgressView& view,
                                      const CopyControl& control, const Clock& clock,
                                      const EventPump& pump, const VolumeTable& volumes) {
    BackupDiskCheckReport report;
    // A zero serial is not looked up. Like a disk that is not connected, it returns the report
    // with ran false and no summary line.
    const QString mountPoint = serial != 0 ? FindDriveBySerial(serial, volumes) : QString();
    if (mountPoint.isEmpty())
        return report;
    const std::optional<QList<RecordedCopy>> all = ReadRecordedCopiesByDisk();
    if (!all) {
        report.summary.append(QStringLiteral("检查备份磁盘：备份记录无法读取"));
        return report;
    }
    // The list comes by disk: this disk's copies are one run of it.
    const auto from = std::find_if(all->cbegin(), all->cend(), [serial](const RecordedCopy& copy) {
        return copy.volumeSerial == serial;
    });
    const auto to = std::find_if(from, all->cend(), [serial](const RecordedCopy& copy) {
        return copy.volumeSerial != serial;
    });
    const std::span<const RecordedCopy> copies(from, to);

    report.ran = true;
    WriteWorkLog(view,
                 TimeStampedLine(clock, QStringLiteral("开始检查备份磁盘 ") + LogText(mountPoint)));
    view.SetStatusText(QStringLiteral("正在检查备份磁盘"));
    view.ResetOverallProgress();
    view.SetOverallMaximum(int(copies.size()));
    CopyChecker checker(view, control, true, volumes);
    checker.SetPump([&pump] { PumpEvents(pump); });
    checker.CheckDisk(copies, mountPoint);
    // The stop flag is read after CheckDisk returns to tell whether the loop ended early. In that
    // case checked counts only the copies judged before the stop.
    report.stopped = control.Stopped();
    report.checked = checker.Checked();
    report.problems = int(checker.Findings().size());
    for (const CopyFinding& finding : checker.Findings()) {
        report.results.append(CopyFindingText(finding));
        // Only Damaged findings are set aside. Each one gets an indented outcome line below its
        // finding in results, whether or not the move succeeded.
        if (finding.problem != CopyProblem::Damaged)
            continue;
        ++report.damaged;
        const DamagedCopyOutcome outcome = DamagedCopies().SetAside(finding, mountPoint);
        if (outcome.setAside)
            ++report.setAside;
        report.results.append(QStringLiteral("    ") + outcome.line);
        WriteWorkLog(view, TimeStampedLine(clock, outcome.line));
    }
    // When the check was not stopped, %1 is filled with an empty string, so the line reads without
    // the aborted marker.
    const QString end = QStringLiteral("检查备份磁盘%1：检查了 %2 个副本，%3 个有问题")
                            .arg(report.stopped ? QStringLiteral("已中止") : QString())
                            .arg(report.checked)
                            .arg(report.problems);
    WriteWorkLog(view, TimeStampedLine(clock, end));
    report.summary.append(end);
    if (report.damaged > 0)
        report.summary.append(QStringLiteral("其中 %1 个副本已损坏：内容与备份时不同"
                                             "（%2 个已移到 Quorvel.Damaged，下次备份时重新复制）")
                                  .arg(report.damaged)
                                  .arg(report.setAside));
    if (!checker.WithoutDigest().isEmpty())
        report.summary.append(QStringLiteral("%1 个副本%2，只检查了能否完整读出")
                                  .arg(checker.WithoutDigest().size())
                                  .arg(QString::fromUtf8(kNoDigestText)));
    return report;
}

} // namespace quorvel
