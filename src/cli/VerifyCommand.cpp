/*
 * Checks the recorded copies against the mounted backup disks and reports what is wrong. It reads
 * the disk register and every recorded copy, groups the copies into one span per volume serial,
 * and can narrow that to a single disk. Disks that are not mounted are only named. A CopyChecker
 * runs on each mounted disk under a TerminalProgress whose poll turns a stop signal into the
 * shared stop flag. Damaged findings are set aside once the program folder lock is held. Results
 * are buffered and printed after the bar is gone, and the exit code reflects stopping or any
 * finding.
 */
#include "cli/VerifyCommand.h"

#include "cli/CatalogueAccess.h"
#include "cli/CatalogueCheckMeanwhile.h"
#include "disks/CopyCheck.h"
#include "disks/CopyVersions.h"
#include "disks/DamagedCopies.h"
#include "disks/DiskRegister.h"
#include "engine/RunLockText.h"
#include "engine/TextForms.h"
#include "platform/Clock.h"
#include "platform/ConsoleStreams.h"
#include "platform/LogFiles.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramFolderLock.h"
#include "platform/StopSignals.h"
#include "platform/Volumes.h"

#include <QMap>

#include <span>

namespace quorvel {

namespace {

QString DiskName(quint32 serial, int number) {
    return number > 0 ? QStringLiteral("磁盘编号") + DiskNumberText(number)
                      : QStringLiteral("磁盘序列号 ") + SerialDisplayText(serial);
}

} // namespace

ExitCode RunVerifyCommand(std::optional<int> disk, bool readThrough, ProgressStyle style) {
    UseProgramFolder(false);
    OpenCatalogueForReading();
    std::optional<QList<DiskRecord>> records;
    std::optional<QList<RecordedCopy>> copies;
    {
        // Both reads happen inside this scope, and Refuse is called before it ends, so the
        // catalogue check running meanwhile can stop the command before anything is used.
        CatalogueCheckMeanwhile check;
        records = ReadDiskRecords(CatalogueConnectionString(), OlderCopyCount::Skipped);
        // Every copy, the older versions below Quorvel.Versions too.
        copies = ReadRecordedCopiesByDisk(readThrough ? CopyDigests::Read : CopyDigests::Skipped);
        check.Refuse();
    }
    if (!records || !copies)
        throw CommandError(
            QStringLiteral("备份记录无法读取（详见 %1）").arg(QLatin1String(kDebugLogName)));

    // An unregistered serial later reads as number 0 and is named by its serial.
    QMap<quint32, int> numbers; // serial -> disk number
    for (const DiskRecord& record : *records)
        numbers.insert(ParseSerialText(record.diskVol), record.number);
    // The copies come by disk: each disk's are a run of the one list.
    QMap<quint32, std::span<const RecordedCopy>> byDisk;
    // Relies on each disk's copies being contiguous in the list. The spans point into *copies,
    // which must stay alive and unchanged while byDisk is used.
    for (qsizetype first = 0; first < copies->size();) {
        const quint32 serial = copies->at(first).volumeSerial;
        qsizetype end = first + 1;
        while (end < copies->size() && copies->at(end).volumeSerial == serial)
            ++end;
        byDisk.insert(serial, std::span(copies->constData() + first, std::size_t(end - first)));
        first = end;
    }

    if (disk) {
        // Takes a serial registered with that number, or 0 when none is. A registered disk with no
        // copies still gets an empty span and counts as zero copies.
        const quint32 serial = numbers.key(*disk, 0);
        if (serial == 0 || !numbers.contains(serial))
            throw CommandError(
                QStringLiteral("磁盘登记中没有编号为%1的磁盘。").arg(DiskNumberText(*disk)));
        const std::span<const RecordedCopy> own = byDisk.value(serial);
        byDisk.clear();
        byDisk.insert(serial, own);
    }

    // The disks at hand are checked; the others are named.
    QMap<quint32, QString> mounted;
    int total = 0;
    for (auto it = byDisk.cbegin(); it != byDisk.cend(); ++it) {
        const QString mountPoint = FindDriveBySerial(it.key());
        const QString name = DiskName(it.key(), numbers.value(it.key()));
        if (mountPoint.isEmpty()) {
            WriteLine(ConsoleStream::Out,
                      name + QStringLiteral("：") + QString::fromUtf8(kDiskNotMountedText) +
                          QStringLiteral("，没有检查其上的 %1 个副本").arg(it->size()));
            continue;
        }
        mounted.insert(it.key(), mountPoint);
        total += int(it->size());
    }
    // Nothing mounted means nothing was checked, which is a distinct exit code from success.
    if (mounted.isEmpty()) {
        WriteLine(ConsoleStream::Err,
                  disk ? QStringLiteral("这个磁盘没有连接在系统中，无法检查。")
                       : QStringLiteral("没有连接任何存有备份的磁盘，无法检查。"));
        return ExitCode::NothingDone;
    }

    StopSignals stopSignals;
    bool stop = false;
    std::function<void()> poll;
    // The progress view calls poll through a reference, because poll itself refers to progress and
    // so can only be assigned afterwards. The first report that polls comes after that assignment.
    // The stop message is sent once.
    TerminalProgress progress(style, [&poll] { poll(); });
    poll = [&] {
        if (StopSignals::Received() && !stop) {
            stop = true;
            progress.Message(QStringLiteral("收到中止信号，正在中止检查……"));
        }
    };
    progress.SetStatusText(QStringLiteral("正在检查备份副本"));
    progress.SetOverallMaximum(total);
    int problems = 0;
    int checked = 0;
    QStringList results;
    // Damaged copies are set aside for the next backup to copy again, while
    // no command-line backup works on the same catalogue.
    ProgramFolderLock folderLock;
    std::optional<ProgramFolderLock::Outcome> mayRepair;
    SystemClock clock;
    // The stop flag is checked between disks here, and within a disk through the pointer handed to
    // CopyControl.
    for (auto it = mounted.cbegin(); it != mounted.cend() && !stop; ++it) {
        CopyChecker checker(progress, CopyControl{nullptr, &stop}, readThrough);
        checker.CheckDisk(byDisk.value(it.key()), it.value());
        checked += checker.Checked();
        problems += int(checker.Findings().size());
        results.append(DiskName(it.key(), numbers.value(it.key())) + QStringLiteral("（") +
                       LogText(it.value()) +
                       QStringLiteral("）：检查了 %1 个副本，%2 个有问题")
                           .arg(checker.Checked())
                           .arg(checker.Findings().size()));
        if (!checker.WithoutDigest().isEmpty())
            results.append(QStringLiteral("  其中 %1 个副本%2（由早先的版本备份），"
                                          "只检查了能否完整读出")
                               .arg(checker.WithoutDigest().size())
                               .arg(QString::fromUtf8(kNoDigestText)));
        for (const CopyFinding& finding : checker.Findings()) {
            results.append(QStringLiteral("  ") + CopyFindingText(finding));
            if (finding.problem != CopyProblem::Damaged)
                continue;
            // The lock is tried only at the first damaged copy, and that single outcome decides
            // for all later ones.
            if (!mayRepair)
                mayRepair = folderLock.Take(ProgramFolder(), QStringLiteral("quorvel-cli verify"));
            QString line;
            if (*mayRepair == ProgramFolderLock::Outcome::Held) {
                line = DamagedCopies().SetAside(finding, it.value()).line;
                WriteWorkLogFile(TimeStampedLine(clock, line));
            } else if (*mayRepair == ProgramFolderLock::Outcome::Taken) {
                line = RunLockHolderText(ProgramFolderLock::HolderOf(ProgramFolder())) +
                       QStringLiteral(" 正在使用程序文件夹，损坏的副本留在原处");
            } else {
                line = QStringLiteral("程序文件夹中不能建立运行锁，损坏的副本留在原处");
            }
            results.append(QStringLiteral("    ") + line);
        }
    }
    // The bar is cleared before the buffered results are written so no line runs into it.
    progress.Finish();
    for (const QString& line : results)
        WriteLine(ConsoleStream::Out, line);
    if (stop) {
        WriteLine(ConsoleStream::Err,
                  QStringLiteral("检查已中止，检查了 %1 个副本。").arg(checked));
        return ExitCode::Stopped;
    }
    // Any finding counts, not just damaged copies.
    return problems > 0 ? ExitCode::SomeFailed : ExitCode::Success;
}

} // namespace quorvel
