/*
 * Builds the restore plan from the catalogue's recorded copy versions. For each chosen path it
 * picks the version in effect, optionally as of a given time, and groups the results by the volume
 * serial of the backup disk. BuildRestoreSelection drives the step. It writes progress lines,
 * reads all versions in one ReadCatalogue call, and matches the chosen paths. It then clears the
 * memo and hands the groups to QueueRestoreDisks, which looks up each disk in DiskInfo and among
 * the mounted volumes. LoadLatestCopies is a separate path that turns every catalogue path into a
 * LatestCopy.
 */
#include "restore/RestoreSelection.h"

#include "catalogue/CatalogueQuery.h"
#include "disks/CopyVersions.h"
#include "engine/CatalogueRead.h"
#include "engine/TextForms.h"
#include "platform/Clock.h"
#include "platform/Volumes.h"

namespace quorvel {

namespace {

LatestCopy LatestOf(const CopyVersion& copy) {
    LatestCopy latest;
    latest.StoredPath = copy.StoredPath();
    latest.VolumeSerial = copy.volumeSerial;
    latest.SourceFolder = copy.sourceFolder;
    latest.DestDir = copy.destDir;
    latest.Size = copy.size;
    latest.FileTime = copy.fileTime;
    latest.Digest = copy.digest;
    return latest;
}

} // namespace

QHash<QString, LatestCopy> LoadLatestCopies(CatalogueQuery& query) {
    QHash<QString, LatestCopy> copies;
    const CopyVersionsByPath versions = LoadCopyVersions(query);
    // A path whose VersionAsOf gives no version, here asked without a time, is left out of the
    // hash.
    for (auto it = versions.cbegin(); it != versions.cend(); ++it)
        if (const CopyVersion* copy = VersionAsOf(it.value()))
            copies.insert(it.key(), LatestOf(*copy));
    return copies;
}

RestoreSelection BuildRestoreSelection(const QStringList& chosenPaths, RestoreQueue& queue,
                                       const Clock& clock, const VolumeTable& volumes,
                                       const QString& connectionString,
                                       std::optional<qint64> asOfNs) {
    RestoreSelection selection;
    // Each line goes to both lists, so the memo mirrors the progress until it is cleared once the
    // search ends.
    auto line = [&](const QString& text) {
        selection.progressLines.append(text);
        selection.memoLines.append(text);
    };
    // Prefixes the clock's current time, as yyyy-MM-dd HH:mm:ss, and a tab.
    auto progress = [&](const QString& text) {
        line(clock.Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\t') +
             text);
    };

    progress(QStringLiteral("开始搜索树"));
    // With nothing chosen, the catalogue is never opened and the button is explicitly disabled.
    if (chosenPaths.isEmpty()) {
        line(QStringLiteral("未选择要恢复的数据"));
        queue.clear();
        selection.outcome = RestoreSelection::Outcome::NothingChosen;
        selection.restoreEnabled = false;
        return selection;
    }

    CatalogueQuery query(connectionString);
    const QueryRelease release(query);
    // ReadCatalogue yields nothing on failure. The lambda closes the query after loading, so the
    // connection is released before matching.
    const std::optional<CopyVersionsByPath> found = ReadCatalogue(query, [&] {
        CopyVersionsByPath versions = LoadCopyVersions(query);
        query.Close();
        return versions;
    });
    // On failure the queue is untouched and restoreEnabled stays empty, which leaves the button as
    // it was.
    if (!found) {
        selection.outcome = RestoreSelection::Outcome::CatalogueFailed;
        return selection;
    }
    const CopyVersionsByPath& versions = *found;
    progress(QStringLiteral("开始搜索数据库"));

    progress(QStringLiteral("开始匹配数据"));
    for (const QString& path : chosenPaths) {
        const auto found = versions.constFind(path);
        const CopyVersion* copy =
            found == versions.cend() ? nullptr : VersionAsOf(found.value(), asOfNs);
        // Only a path absent from the catalogue adds a memo line. A path that has versions, but
        // none at asOfNs, is skipped silently.
        if (!copy) {
            // Recorded only by later tasks: there was nothing of it then.
            if (found == versions.cend())
                line(QStringLiteral("\t 列表意外！没找到"));
            continue;
        }
        // operator[] creates a disk's group on its first file. Within a group, files keep the
        // order of chosenPaths.
        selection.byDisk[copy->volumeSerial].Files.append(
            {path, copy->StoredPath(), copy->sourceFolder, copy->destDir, copy->size,
             copy->fileTime, copy->digest});
    }
    progress(QStringLiteral("结束搜索"));
    // From here the memo holds only the disk plan; progressLines still holds every line.
    selection.memoLines.clear();
    query.Close();
    QueueRestoreDisks(selection.byDisk, queue, selection.memoLines, query, volumes);
    // An empty queue, for example when no chosen path matched, leaves restoreEnabled unset and
    // outcome at Planned.
    if (!queue.isEmpty())
        selection.restoreEnabled = true;
    return selection;
}

// Mounted disks are prepended and the others appended. If byDisk iterates A, B (mounted), then C
// (not mounted), the queue ends up B, A, C.
bool QueueRestoreDisks(const RestoreByDisk& byDisk, RestoreQueue& queue, QStringList& memoLines,
                       CatalogueQuery& query, const VolumeTable& volumes) {
    queue.clear();
    for (const auto& [serial, info] : byDisk) {
        RevertInfoReady entry;
        entry.VolumeSerial = serial;
        // An empty drive letter means the disk is not mounted now.
        entry.DriveLetter = FindDriveBySerial(serial, volumes);
        query.Close();
        // The previous statement is closed before the new SQL is set. The row is matched on
        // DiskVol as the serial's text.
        query.SetSql(QStringLiteral("SELECT * FROM DiskInfo ") + QStringLiteral("WHERE DiskVol='") +
                     SerialText(serial) + QLatin1Char('\''));
        // Counts both kinds of entry: 3 files and 2 planned give "5".
        const qsizetype files = info.Files.size() + info.Planned.size();
        const bool read =
            ReadCatalogue(query, [&] {
                query.Open();
                // Eof right after Open means the register has no such disk. DiskNumber then keeps
                // its default, and the disk is still queued.
                if (query.Eof()) {
                    memoLines.append(QStringLiteral("磁盘序列号为") +
                                     SerialText(entry.VolumeSerial) +
                                     QStringLiteral("的磁盘信息未找到"));
                    memoLines.append(entry.DriveLetter.isEmpty()
                                         ? QStringLiteral("\t此磁盘目前没有连接在系统中")
                                         : QStringLiteral("\t此磁盘目前连接在系统中,盘符为") +
                                               LogText(entry.DriveLetter));
                } else {
                    // Only the first matching row is used; its DiskMarkSN becomes the disk number.
                    query.First();
                    entry.DiskNumber = query.FieldAsInteger(QStringLiteral("DiskMarkSN"));
                    const QString number = QStringLiteral("磁盘编号") +
                                           DiskNumberText(entry.DiskNumber) + QLatin1Char('\t');
                    if (entry.DriveLetter.isEmpty()) {
                        memoLines.append(number + QStringLiteral("目前没有连接在系统中"));
                        memoLines.append(QStringLiteral("\t请准备出此磁盘，并按照系统指示插入"));
                    } else {
                        memoLines.append(number + QStringLiteral("目前连接在系统中,盘符为") +
                                         LogText(entry.DriveLetter));
                    }
                    memoLines.append(QStringLiteral("\t系统将在此磁盘恢复 ") +
                                     QString::number(files) + QStringLiteral(" 个文件"));
                }
                // The lambda always returns true, so has_value tells a completed read from a
                // failed one.
                return true;
            }).has_value();
        // The disks handled so far stay queued; the others are not looked at.
        if (!read)
            return false;
        entry.Files = info.Files;
        entry.Planned = info.Planned;
        if (entry.DriveLetter.isEmpty())
            queue.append(entry);
        else
            queue.prepend(entry);
    }
    query.Close();
    return true;
}

} // namespace quorvel
