/*
 * Lists every disk in the register read from the catalogue and whether a volume with its serial is
 * mounted now. Each record becomes either a JSON object, collected and written as one list at the
 * end, or a block of text rows that pair the DiskLabelCaptions with values formatted here in the
 * same order. A damaged catalogue is refused before the register is read.
 */
#include "cli/DisksCommand.h"

#include "cli/CatalogueAccess.h"
#include "cli/CommandOutput.h"
#include "cli/TerminalProgress.h"
#include "disks/DiskRegister.h"
#include "engine/TextForms.h"
#include "platform/ConsoleStreams.h"
#include "platform/LogFiles.h"
#include "platform/Volumes.h"

#include <QJsonArray>
#include <QJsonObject>

namespace quorvel {

namespace {

// An invalid time prints a placeholder instead of an empty string.
QString TimeText(const QDateTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : QStringLiteral("（无法读取）");
}

// A caption padded to the same width for every row.
QString Caption(const QString& caption) {
    // The padding is measured in display width, not characters, and there is always at least one
    // space: a caption of width 5 gets 13 spaces, and one of width 20 still gets 1.
    constexpr int kWidth = 18;
    return QStringLiteral("  ") + caption +
           QString(qMax(1, kWidth - DisplayWidth(caption)), QLatin1Char(' '));
}

} // namespace

ExitCode RunDisksCommand(bool json) {
    // The global JSON output setting also turns JSON on, so this flag can only add it, never take
    // it away.
    json = json || Output().json;
    UseProgramFolder(false);
    OpenCatalogueForReading();
    RefuseDamagedCatalogue();
    const std::optional<QList<DiskRecord>> records = ReadDiskRecords();
    if (!records)
        throw CommandError(
            QStringLiteral("磁盘登记无法读取（详见 %1）").arg(QLatin1String(kDebugLogName)));

    QJsonArray disks;
    const QStringList captions = DiskLabelCaptions();
    for (const DiskRecord& record : *records) {
        // A disk counts as connected only when a mounted volume with its serial is found; the
        // mount point then becomes the state text.
        const QString mountPoint = FindDriveBySerial(ParseSerialText(record.diskVol));
        const QString state =
            mountPoint.isEmpty() ? QString::fromUtf8(kDiskNotMountedText) : mountPoint;
        if (json) {
            disks.append(QJsonObject{
                {QStringLiteral("number"), record.number},
                {QStringLiteral("label"), DiskNumberText(record.number)},
                {QStringLiteral("serial"), LabelSerialText(record.diskVol)},
                {QStringLiteral("mountPoint"),
                 mountPoint.isEmpty() ? QJsonValue() : QJsonValue(mountPoint)},
                {QStringLiteral("state"), mountPoint.isEmpty() ? QStringLiteral("notConnected")
                                                               : QStringLiteral("connected")},
                {QStringLiteral("stateText"), state},
                {QStringLiteral("firstBackup"), TimeJson(record.firstBackup)},
                {QStringLiteral("lastBackup"), TimeJson(record.lastBackup)},
                {QStringLiteral("files"), record.files},
                {QStringLiteral("olderVersions"), record.olderCopies},
                {QStringLiteral("backupBytes"), record.backupBytes},
                {QStringLiteral("diskBytes"), record.diskBytes},
                {QStringLiteral("usedBytes"), record.usedBytes},
            });
            continue;
        }
        WriteLine(ConsoleStream::Out, QStringLiteral("磁盘编号：") + DiskNumberText(record.number));
        // Index 0 stays empty because caption row 0 is printed as the state line above. Rows 1
        // onward pair each caption with the value at the same index, and value() gives an empty
        // string if the two lists differ in length.
        const QStringList values{QString(),
                                 LabelSerialText(record.diskVol),
                                 TimeText(record.firstBackup),
                                 TimeText(record.lastBackup),
                                 FileCountText(record.files, record.olderCopies),
                                 SizeText(record.backupBytes).trimmed(),
                                 SizeText(record.diskBytes).trimmed(),
                                 SizeText(record.usedBytes).trimmed()};
        WriteLine(ConsoleStream::Out, Caption(QStringLiteral("状态")) + LogText(state));
        for (int row = 1; row < kDiskLabelTextCount; ++row)
            WriteLine(ConsoleStream::Out, Caption(captions.value(row)) + values.value(row));
    }
    if (json)
        WriteJsonList(disks);
    else if (records->isEmpty())
        WriteLine(ConsoleStream::Out, QStringLiteral("还没有备份磁盘。"));
    return ExitCode::Success;
}

} // namespace quorvel
