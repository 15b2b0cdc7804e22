/*
 * Implements backup --dry-run, which only reads. It opens the catalogue read-only, refuses a
 * damaged one, and collects the newest recorded copy of each path. BackupPreview then scans the
 * stored source folders against those records. Each file it would copy is printed with its size
 * and reason, and unreadable files go to standard error. A note follows when the target is unset
 * or its disk is absent. With --json the same facts go into one document, whose state is
 * SomeFailed when anything was unreadable.
 */
#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "cli/BackupCommand.h"
#include "cli/CatalogueAccess.h"
#include "cli/CommandOutput.h"
#include "engine/BackupPreview.h"
#include "engine/BackupRecords.h"
#include "engine/NewestByPath.h"
#include "engine/TextForms.h"
#include "platform/ConsoleStreams.h"
#include "platform/Volumes.h"

#include <QJsonArray>

namespace quorvel {

namespace {

// The stable word for the JSON result: any state other than OutOfDate is reported as new.
QString ReasonName(RecordState state) {
    return state == RecordState::OutOfDate ? QStringLiteral("changed") : QStringLiteral("new");
}

QString ReasonText(RecordState state) {
    return state == RecordState::OutOfDate ? QStringLiteral("已更改") : QStringLiteral("新文件");
}

// Where the backup would go, said in one line; empty when the disk is there.
QString TargetNote(const BackupProperties& properties) {
    const QString& target = properties.asDestinationDirectory;
    if (target.isEmpty())
        return QStringLiteral("备份目标未设置：备份前请用 quorvel-cli config target 指定。");
    // A serial of 0 never matches, so a path whose volume gives 0 counts as a disk that is not
    // connected.
    const quint32 serial = VolumeSerialOfPath(target);
    if (serial != 0 && serial == quint32(properties.DestinationSerialNumber))
        return QString();
    return QStringLiteral("备份磁盘没有连接在系统中（备份目标 %1）：以上是与备份记录比较的结果，"
                          "备份前请连接备份磁盘。")
        .arg(LogText(target));
}

} // namespace

ExitCode RunBackupDryRun() {
    // Only reads: no lock, no conversion, no log, nothing on the target.
    UseProgramFolder(false);
    OpenCatalogueForReading();
    RefuseDamagedCatalogue();
    const BackupProperties properties = LoadStoredSettings(false);

    // Filled completely before any scan starts, so each source file is judged against the newest
    // record of its path.
    NewestByPath recorded;
    try {
        CatalogueQuery query(CatalogueConnectionString());
        CollectNewestRecords(query, QString(), recorded, [] {});
    } catch (const CatalogueError& error) {
        throw CommandError(
            QStringLiteral("无法从备份记录中读出备份过的文件：%1").arg(error.message()));
    }
    BackupPreview preview(recorded);
    preview.ScanSources(properties.asSourceDirectory);

    QJsonArray files;
    for (const PreviewFile& file : preview.Files()) {
        files.append(QJsonObject{{QStringLiteral("path"), file.path},
                                 {QStringLiteral("size"), file.size},
                                 {QStringLiteral("reason"), ReasonName(file.state)}});
        // simplified() trims the size text and collapses its inner spaces so the columns stay
        // single-spaced.
        WriteLine(ConsoleStream::Out, LogText(file.path) + QStringLiteral("  ") +
                                          SizeText(file.size).simplified() + QStringLiteral("  ") +
                                          ReasonText(file.state));
    }
    for (const QString& path : preview.Unreadable())
        WriteLine(ConsoleStream::Err, QStringLiteral("无法读取，备份时会失败：") + LogText(path));
    const QString note = TargetNote(properties);
    if (!note.isEmpty())
        WriteLine(ConsoleStream::Out, note);
    // The count and byte total come from the preview, so they cover only files found readable,
    // never those in Unreadable().
    const qsizetype count = preview.Files().size();
    WriteLine(ConsoleStream::Out, QStringLiteral("将备份 %1 个文件，共 %2（没有写入任何文件）")
                                      .arg(count)
                                      .arg(SizeText(preview.Bytes()).simplified()));

    // Unreadable files are the dry run's only partial failure: a missing target disk alone still
    // gives Success.
    const ExitCode code = preview.Unreadable().isEmpty() ? ExitCode::Success : ExitCode::SomeFailed;
    if (Output().json) {
        QJsonArray unreadable;
        for (const QString& path : preview.Unreadable())
            unreadable.append(path);
        // targetConnected is true only when TargetNote found the target set and its volume serial
        // equal to the stored one.
        WriteJsonDocument({{QStringLiteral("command"), QStringLiteral("backup")},
                           {QStringLiteral("dryRun"), true},
                           {QStringLiteral("state"), ExitStateName(code)},
                           {QStringLiteral("exitCode"), int(code)},
                           {QStringLiteral("files"), files},
                           {QStringLiteral("count"), count},
                           {QStringLiteral("bytes"), preview.Bytes()},
                           {QStringLiteral("targetConnected"), note.isEmpty()},
                           {QStringLiteral("unreadable"), unreadable}});
    }
    return code;
}

} // namespace quorvel
