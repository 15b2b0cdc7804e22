/*
 * Lists every recorded version of a file, or of each file below a folder, with its task time,
 * size, last-write time and disk. The typed path is made absolute and matched against the
 * catalogue's versions, and the disk register supplies disk numbers. Mount points are looked up
 * lazily and cached per serial. Output goes either as text lines per file, or, when either JSON
 * flag is set, as a JSON list of path and version objects.
 */
#include "cli/VersionsCommand.h"

#include "catalogue/CatalogueTime.h"
#include "cli/CatalogueAccess.h"
#include "cli/CommandOutput.h"
#include "disks/CopyVersions.h"
#include "disks/DiskRegister.h"
#include "engine/TextForms.h"
#include "platform/ConsoleStreams.h"
#include "platform/FileSystem.h"
#include "platform/LogFiles.h"
#include "platform/Volumes.h"
#include "restore/RestoreTime.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace quorvel {

namespace {

// The recorded last-write time, a local wall-clock text, as ISO 8601.
QJsonValue FileTimeValue(const QString& text) {
    // Catalogue times carry no zone, so the parsed date and time are read as local wall-clock
    // time. Milliseconds since the epoch are scaled by 1000000 to the nanoseconds IsoLocalText
    // takes. A text that does not parse, or yields no valid local time, becomes null.
    const QDateTime wallClock = ParseCatalogueTime(text);
    if (!wallClock.isValid())
        return QJsonValue();
    const QDateTime local(wallClock.date(), wallClock.time(), Qt::LocalTime);
    return local.isValid() ? QJsonValue(IsoLocalText(local.toMSecsSinceEpoch() * 1000000))
                           : QJsonValue();
}

QString TextOr(const QString& text, const QString& fallback) {
    return text.isEmpty() ? fallback : text;
}

// The paths the typed one names: itself, or every file below it.
QStringList PathsNamed(const CopyVersionsByPath& versions, const QString& path) {
    QStringList paths;
    // The slash keeps "/home/a" from matching "/home/ab/x" while still matching "/home/a/x".
    const QString below = WithTrailingSlash(path);
    for (auto it = versions.cbegin(); it != versions.cend(); ++it)
        if (it.key() == path || it.key().startsWith(below))
            paths.append(it.key());
    // Sorted so files are listed in path order.
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

ExitCode RunVersionsCommand(const QString& typed, bool json) {
    // Either the command's own flag or the global output setting selects JSON.
    json = json || Output().json;
    UseProgramFolder(false);
    OpenCatalogueForReading();
    RefuseDamagedCatalogue();
    const QString path = AbsolutePathOf(typed);
    if (path.isEmpty())
        throw CommandError(QStringLiteral("无法确定当前文件夹，请用绝对路径指定文件或文件夹。"));
    const std::optional<CopyVersionsByPath> versions = ReadCopyVersions();
    const std::optional<QList<DiskRecord>> records =
        ReadDiskRecords(CatalogueConnectionString(), OlderCopyCount::Skipped);
    if (!versions || !records)
        throw CommandError(
            QStringLiteral("备份记录无法读取（详见 %1）").arg(QLatin1String(kDebugLogName)));
    const QStringList paths = PathsNamed(*versions, path);
    if (paths.isEmpty())
        throw CommandError(QStringLiteral("备份记录中没有这个文件或文件夹：") + LogText(path));

    QHash<quint32, int> numbers; // serial -> disk number
    for (const DiskRecord& record : *records)
        numbers.insert(ParseSerialText(record.diskVol), record.number);
    QHash<quint32, QString> mountPoints; // looked up once per disk
    // Caches even an empty result, so an unmounted disk is searched only once.
    auto mountPointOf = [&](quint32 serial) {
        if (!mountPoints.contains(serial))
            mountPoints.insert(serial, FindDriveBySerial(serial));
        return mountPoints.value(serial);
    };

    QJsonArray files;
    for (const QString& file : paths) {
        QJsonArray entries;
        if (!json)
            WriteLine(ConsoleStream::Out, LogText(file));
        for (const CopyVersion& copy : versions->value(file)) {
            // A serial missing from the register gives 0, so the disk is named by serial and JSON
            // "disk" is null.
            const int number = numbers.value(copy.volumeSerial);
            const QString mountPoint = mountPointOf(copy.volumeSerial);
            if (json) {
                entries.append(QJsonObject{
                    {QStringLiteral("taskTime"),
                     copy.order.startNs == TaskOrder::kUnknownStart
                         ? QJsonValue()
                         : QJsonValue(IsoLocalText(copy.order.startNs))},
                    {QStringLiteral("size"), copy.size},
                    {QStringLiteral("modified"), FileTimeValue(copy.fileTime)},
                    {QStringLiteral("disk"), number > 0 ? QJsonValue(number) : QJsonValue()},
                    {QStringLiteral("serial"), SerialDisplayText(copy.volumeSerial)},
                    {QStringLiteral("connected"), !mountPoint.isEmpty()},
                    {QStringLiteral("mountPoint"),
                     mountPoint.isEmpty() ? QJsonValue() : QJsonValue(mountPoint)},
                    {QStringLiteral("newestOnDisk"), copy.newestOnDisk},
                });
                continue;
            }
            const QString disk =
                number > 0 ? QStringLiteral("磁盘编号") + DiskNumberText(number)
                           : QStringLiteral("磁盘序列号 ") + SerialDisplayText(copy.volumeSerial);
            // The text form prints the raw catalogue texts, with a fallback when one is empty.
            WriteLine(ConsoleStream::Out,
                      QStringLiteral("  备份于 %1  %2 字节  修改时间 %3  %4  %5")
                          .arg(TextOr(copy.taskTime, QStringLiteral("（无法读取）")))
                          .arg(copy.size)
                          .arg(TextOr(copy.fileTime, QStringLiteral("（无法读取）")), disk,
                               mountPoint.isEmpty()
                                   ? QString::fromUtf8(kDiskNotMountedText)
                                   : QStringLiteral("已连接：") + LogText(mountPoint)));
        }
        if (json)
            files.append(
                QJsonObject{{QStringLiteral("path"), file}, {QStringLiteral("versions"), entries}});
    }
    if (json)
        WriteJsonList(files);
    // Reaching here always succeeds; every failure earlier throws a CommandError.
    return ExitCode::Success;
}

} // namespace quorvel
