#include "engine/BackupTask.h"

#include "catalogue/CatalogueCheck.h"
#include "catalogue/CatalogueCheckStamp.h"
#include "catalogue/CatalogueCompaction.h"
#include "catalogue/CatalogueCopyStamp.h"
#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/CatalogueStore.h"
#include "config/BackupProperties.h"
#include "config/SettingsStore.h"
#include "config/SourceList.h"
#include "engine/BackupRecords.h"
#include "engine/BackupRun.h"
#include "engine/HeldCopyRecovery.h"
#include "engine/Notifier.h"
#include "engine/ProgressView.h"
#include "engine/RecordedTimesLoad.h"
#include "engine/TaskTally.h"
#include "engine/TextForms.h"
#include "engine/WindowMessages.h"
#include "engine/WorkLog.h"
#include "platform/EntryStatter.h"
#include "platform/ErrorText.h"
#include "platform/Folder.h"
#include "platform/LogFiles.h"

#include <QCoreApplication>

#include <chrono>
#include <future>

namespace quorvel {

namespace {

// A catalogue that fails its check is set aside as the start-up sets aside
// one it cannot use, never written into, and a new one takes its place with
// the settings but a key of its own: its copy is then not taken for the
// damaged one's, and the good copy on the disk stays until the user rebuilds
// from it. Answers the message for the user.
QString SetDamagedCatalogueAside(BackupEnvironment& environment) {
    const QString aside = SetCatalogueAside();
    PrepareCatalogue();
    environment.properties.asDBKey = DefaultBackupProperties().asDBKey;
    SaveSettings(environment.properties);
    return QStringLiteral("备份记录数据库已损坏，没有写入，已移到%1；请用备份磁盘上的备份记录"
                          "副本重建备份系统")
        .arg(LogText(aside));
}

// The task's start as it is recorded: a second later than asked while a
// recorded task already started in that second, for the start names the
// folder of the versions the task sets aside.
QDateTime UniqueTaskStart(const QDateTime& start) {
    CatalogueQuery query(CatalogueConnectionString());
    QDateTime unique = start;
    for (;;) {
        query.SetSql(QStringLiteral("SELECT COUNT(*) FROM TaskLog WHERE BackupTime=CDate('") +
                     CatalogueTimeText(unique) + QStringLiteral("')"));
        query.Open();
        const bool taken = !query.Eof() && query.FieldAsInteger(0) > 0;
        query.Close();
        if (!taken)
            return unique;
        unique = unique.addSecs(1);
    }
}

// Rows an interrupted task left held while their copies moved, settled
// before anything reads the catalogue; a failure leaves them held. True when
// rows may have changed.
bool RecoverHeldRows(BackupEnvironment& environment) {
    try {
        CatalogueQuery query(CatalogueConnectionString());
        const HeldRecovery recovery = RecoverHeldCopies(query, environment.volumes);
        if (recovery.dropped > 0)
            WriteDebugLog(QStringLiteral("上次中断时移动中的 %1 个备份记录已放弃，文件留在原处")
                              .arg(recovery.dropped));
        return recovery.dropped > 0 || recovery.putBack > 0;
    } catch (const std::exception& error) {
        WriteDebugLog(ErrorText(error));
        return true;
    }
}

// After the task: the catalogue compacted when worth it and copied to the
// disk the task wrote to, never into the folder left where a disk that went
// away was mounted. A task that recorded and removed nothing leaves the copy
// as it is when it still holds every record the catalogue held at the start,
// and the catalogue it wrote into after it passed the check as passed.
void FinishCatalogue(const BackupEnvironment& environment, const TaskTally& tally, int passes,
                     const std::optional<CatalogueCopyStamp>& copyAtStart,
                     const std::optional<FileStamp>& passedAt) {
    const bool targetThere = TargetStillThere(environment);
    const BackupProperties& settings = environment.properties;
    if (targetThere && passes == 1 && !tally.CatalogueChanged() && copyAtStart &&
        CopyUnchangedSinceWritten(*copyAtStart, settings.asDestinationDirectory,
                                  settings.asDBKey)) {
        KeepCatalogueCopy(*copyAtStart);
        if (passedAt)
            RememberOwnWrites(CatalogueFilePath(), *passedAt);
        return;
    }
    CompactCatalogue(targetThere ? settings.asDestinationDirectory : QString(), settings.asDBKey);
}

// The catalogue's check, on a thread of its own while the enabled sources'
// folders are listed and looked up for the walk until it has answered.
CheckBeforeWrites CheckWhileListing(const BackupEnvironment& environment,
                                    const CopyControl& control, FolderListings& listed) {
    std::future<CheckBeforeWrites> health =
        std::async(std::launch::async,
                   [path = CatalogueFilePath()] { return CheckCatalogueBeforeWrites(path); });
    const auto wanted = [&] {
        return !control.Stopped() && !listed.Full() &&
               BackupRun::ListingWanted(health.wait_for(std::chrono::seconds(0)) !=
                                        std::future_status::ready);
    };
    EntryStatter statter;
    for (const SourceEntry& entry : ParseSourceList(environment.properties.asSourceDirectory)) {
        if (!entry.enabled || !wanted())
            continue;
        const Folder root = Folder::Open(entry.path);
        if (root.IsOpen())
            listed.ListTree(root, entry.path, statter, wanted);
    }
    return health.get();
}

} // namespace

BackupOutcome RunBackupTask(BackupEnvironment& environment, const CopyControl& control,
                            const QDateTime& requestedStart, const AfterBackup& afterBackup) {
    QDateTime start = requestedStart;
    BackupOutcome outcome;
    TaskTally tally;
    int passes = 0;
    QString failure;
    bool damaged = false;
    // Before anything writes into the catalogue: whether its copy on a disk
    // holds it as it is.
    std::optional<CatalogueCopyStamp> copyAtStart;
    std::optional<FileStamp> passedAt; // the catalogue file's, when its check passed
    try {
        copyAtStart = StampOfCurrentCopy(CatalogueFilePath());
    } catch (const std::exception& error) {
        WriteDebugLog(ErrorText(error));
    }
    // The sources' folders are listed for the first pass meanwhile, and the
    // catalogue's records are read beside the check: they are used only when
    // the check passed and nothing changed them since.
    FolderListings listed(BackupRun::kListedAhead);
    CatalogueQuery query(CatalogueConnectionString());
    auto loading = std::make_unique<RecordedTimesLoad>(
        query, SerialText(quint32(environment.properties.DestinationSerialNumber)));
    try {
        // The catalogue is checked before the task writes into it. One that
        // does not open at all is left as the start-up leaves it, for the
        // user to decide about.
        const CheckBeforeWrites checked = CheckWhileListing(environment, control, listed);
        const CatalogueHealth health = checked.health;
        passedAt = checked.passedAt;
        // Nothing keeps a catalogue that did not pass open.
        if (health != CatalogueHealth::Sound)
            loading.reset();
        switch (health) {
        case CatalogueHealth::Damaged:
            damaged = true;
            failure = SetDamagedCatalogueAside(environment);
            break;
        case CatalogueHealth::Unreadable:
            damaged = true;
            failure = QStringLiteral("备份记录数据库无法打开：") + LogText(CatalogueFilePath());
            break;
        case CatalogueHealth::Sound:
            AddMissingTables(CatalogueConnectionString());
            start = UniqueTaskStart(requestedStart);
            if (RecoverHeldRows(environment)) {
                tally.rowsRemoved = true;
                loading.reset(); // read before the held rows were settled
            }
            break;
        }
    } catch (const std::exception& error) {
        failure = ErrorText(error);
    }
    if (damaged || !failure.isEmpty()) {
        loading.reset();
        query.Release();
    }
    if (!failure.isEmpty()) {
        WriteDebugLog(failure);
        WriteWorkLog(environment.view,
                     TimeStampedLine(environment.clock, QStringLiteral("备份出错：") + failure));
    } else {
        try {
            for (;;) {
                environment.view.ResetOverallProgress();
                BackupRun run(environment, control, query, start, tally);
                if (passes == 0) {
                    run.StartWith(std::move(listed));
                    run.LoadFrom(std::move(loading));
                }
                const PassOutcome pass = run.RunBackupPass();
                outcome.ending = pass.ending;
                if (pass.ending == TaskEnding::ForeignCopy)
                    outcome.foreignCopyFolder = environment.properties.asDestinationDirectory;
                if (!pass.ran)
                    break;
                ++passes;
                if (pass.result != PassResult::NewPlace)
                    break;
                if (environment.saveSettings)
                    environment.saveSettings();
            }
        } catch (const std::exception& error) {
            // The task still ends in order, and says why.
            failure = ErrorText(error);
            WriteDebugLog(failure);
            WriteWorkLog(environment.view, TimeStampedLine(environment.clock,
                                                           QStringLiteral("备份出错：") + failure));
        }
        query.Close();
        query.Release();
    }
    if (passes > 0) {
        try {
            FinishCatalogue(environment, tally, passes, copyAtStart, passedAt);
        } catch (const CatalogueDamaged&) {
            // Damaged while the task ran: the copy on the disk stays as it was.
            damaged = true;
            try {
                failure = SetDamagedCatalogueAside(environment);
            } catch (const std::exception& error) {
                failure = ErrorText(error);
            }
            WriteDebugLog(failure);
            WriteWorkLog(environment.view, TimeStampedLine(environment.clock,
                                                           QStringLiteral("备份出错：") + failure));
        } catch (const std::exception& error) {
            WriteDebugLog(ErrorText(error));
        }
    }
    QStringList afterLines;
    if (afterBackup && passes > 0 && !damaged && failure.isEmpty() && !control.Stopped()) {
        try {
            afterLines = afterBackup();
        } catch (const std::exception& error) {
            WriteDebugLog(ErrorText(error));
        }
    }
    PumpEvents(environment.pump); // the window shows the last progress
    environment.view.EnableStopButton(false);
    if (passes > 0 && !damaged) {
        QStringList notes;
        if (tally.specialSkipped > 0)
            notes.append(SpecialSkippedLine(tally.specialSkipped));
        if (tally.roundedTimes > 0)
            notes.append(RoundedTimesLine(tally.roundedTimes));
        // The task's own count of what it recorded, in all its passes.
        outcome.summary =
            ShowSummaryLines(RunSummaryText(tally.filesCopied, tally.bytesCopied, start),
                             environment.view, environment.notifier, notes, afterLines);
    }
    if (!failure.isEmpty()) {
        environment.view.SetStatusText(QStringLiteral("本次备份失败！"));
        environment.notifier.ShowNotification(QStringLiteral("错误提示:"), QString(),
                                              QStringLiteral("备份出错：") + failure);
        outcome.ending = TaskEnding::Failed;
        outcome.error = failure;
    }
    outcome.passes = passes;
    outcome.start = start;
    outcome.stopped = control.Stopped();
    outcome.filesCopied = tally.filesCopied;
    for (auto it = tally.failed.cbegin(); it != tally.failed.cend(); ++it)
        outcome.failedFiles.append({it.key(), it.value()});
    outcome.abandonedSources = tally.abandonedSources;
    outcome.specialSkipped = tally.specialSkipped;
    outcome.roundedTimes = tally.roundedTimes;
    if (control.window)
        QCoreApplication::postEvent(control.window, new WindowMessage(MSG_TASK_DONE));
    return outcome;
}

} // namespace quorvel
