#include "engine/HeldCopyRecovery.h"

#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueTime.h"
#include "catalogue/HeldCopies.h"
#include "catalogue/OlderCopies.h"
#include "engine/BackupRecords.h"
#include "engine/DiskCopies.h"
#include "engine/TextForms.h"
#include "platform/FileMoves.h"
#include "platform/FileOps.h"
#include "platform/Folder.h"
#include "platform/LogFiles.h"
#include "platform/VolumeTable.h"
#include "platform/Volumes.h"

#include <QHash>

#include <algorithm>

#include <map>

namespace quorvel {

using namespace Qt::StringLiterals;

namespace {

// The held row with its task, as a copy of its disk; false when no task
// row holds its number.
bool CopyOfHeld(CatalogueQuery& query, const HeldRow& row, DiskCopy& copy, QString& vol) {
    query.Close();
    query.SetSql(u"SELECT TaskLog.DiskVol, TaskLog.SourDir, TaskLog.DestDir, TaskLog.BackupTime, "
                 u"TaskDetail.BackupTimeNs FROM TaskLog LEFT JOIN TaskDetail ON "
                 u"TaskDetail.TaskID = TaskLog.ID WHERE TaskLog.TaskNumber="_s +
                 QString::number(row.taskNumber));
    query.Open();
    const bool found = !query.Eof();
    if (found) {
        vol = query.FieldAsString(0);
        copy.id = row.id;
        copy.taskNumber = row.taskNumber;
        copy.path = query.FieldAsString(1) + row.relativePath + row.fileName;
        copy.destDir = query.FieldAsString(2);
        copy.backupTime = query.FieldAsString(3);
        copy.order = query.FieldIsNull(4) ? TaskOrderOfLocalText(query.FieldAsView(3))
                                          : query.FieldAsInt64(4);
        copy.size = ParseSize64Text(row.fileSize);
    }
    query.Close();
    return found;
}

// Whether a file time is the recorded local-time text's, allowing for a
// filesystem that keeps times to two seconds only.
bool SameRecordedTime(std::time_t seconds, const QString& recorded) {
    const qint64 key = CatalogueTimeKey(recorded.toLatin1());
    for (int step = -2; step <= 2; ++step)
        if (LocalTimeKey(seconds + step) == key)
            return true;
    return false;
}

} // namespace

HeldRecovery RecoverHeldCopies(CatalogueQuery& query, const VolumeTable& volumes) {
    HeldRecovery recovery;
    const QList<HeldRow> rows = ReadHeldRows(query);
    if (rows.isEmpty())
        return recovery;
    QList<qint64> putBack;
    QList<qint64> dropped;
    QList<qint64> newest; // of putBack, the latest of their path
    // The rows with their tasks, by disk.
    struct Held {
        DiskCopy copy;
        QString fileTime;
    };
    QHash<QString, QList<Held>> byVol;
    for (const HeldRow& row : rows) {
        Held held;
        QString vol;
        if (CopyOfHeld(query, row, held.copy, vol)) {
            held.fileTime = row.fileTime;
            byVol[vol].append(held);
        } else {
            dropped.append(row.id);
        }
    }
    std::map<QString, Folder> roots; // by target folder text
    for (auto disk = byVol.cbegin(); disk != byVol.cend(); ++disk) {
        const QString& vol = disk.key();
        const quint32 serial = ParseSerialText(vol);
        const QString mount = serial == 0 ? QString() : FindDriveBySerial(serial, volumes);
        if (mount.isEmpty())
            continue; // not here now: its rows wait for a task that finds the disk
        QStringList paths;
        for (const Held& held : disk.value())
            paths.append(held.copy.path);
        const QHash<QString, QList<DiskCopy>> recorded =
            CopiesByPath(CopiesOnDisk(query, vol, &paths));
        // The held rows of each path, latest first.
        QHash<QString, QList<Held>> heldByPath;
        for (const Held& held : disk.value())
            heldByPath[held.copy.path].append(held);
        for (auto path = heldByPath.begin(); path != heldByPath.end(); ++path) {
            std::sort(path->begin(), path->end(),
                      [](const Held& a, const Held& b) { return IsLaterCopy(a.copy, b.copy); });
            const QList<DiskCopy> others = recorded.value(path.key());
            bool mirrorTaken = false; // by a row kept before, later than the rest
            for (const Held& held : std::as_const(path.value())) {
                // The target folder where its disk is mounted now.
                QString folder = held.copy.destDir;
                if (VolumeSerialOfPath(folder, volumes) != serial)
                    folder = RelocatePathToMount(folder, mount);
                auto root = roots.find(folder);
                if (root == roots.end())
                    root = roots.emplace(folder, Folder::Open(folder)).first;
                if (!root->second.IsOpen())
                    continue; // stays held
                const Folder& at = root->second;
                const bool latest =
                    !mirrorTaken && (others.isEmpty() || IsLaterCopy(held.copy, others.first()));
                const auto found = [&](bool newest) {
                    const std::optional<struct stat> st =
                        StatFileBelow(at, PlaceOf(held.copy, newest));
                    return st && qint64(st->st_size) == held.copy.size &&
                           SameRecordedTime(st->st_mtim.tv_sec, held.fileTime);
                };
                // Stopped between moving the latest copy aside and recording
                // the new one: it goes back into the mirror, over the new
                // copy that no row records.
                if (found(latest) ||
                    (latest && found(false) &&
                     MoveFileBelow(at, PlaceOf(held.copy, false), PlaceOf(held.copy, true)))) {
                    putBack.append(held.copy.id);
                    if (latest)
                        newest.append(held.copy.id); // a version may be the latest now
                    mirrorTaken = mirrorTaken || latest;
                } else {
                    dropped.append(held.copy.id);
                }
            }
        }
    }
    if (putBack.isEmpty() && dropped.isEmpty())
        return recovery;
    ExecStatement(query, QStringLiteral("PRAGMA synchronous = FULL"));
    ExecStatement(query, QStringLiteral("BEGIN TRANSACTION"));
    try {
        PutBackRows(query, putBack);
        DropHeldRows(query, dropped);
        UnmarkOlderCopies(query, newest);
        ExecStatement(query, QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            ExecStatement(query, QStringLiteral("ROLLBACK"));
            ExecStatement(query, QStringLiteral("PRAGMA synchronous = NORMAL"));
        } catch (...) {
        }
        throw;
    }
    ExecStatement(query, QStringLiteral("PRAGMA synchronous = NORMAL"));
    recovery.putBack = int(putBack.size());
    recovery.dropped = int(dropped.size());
    return recovery;
}

} // namespace quorvel
