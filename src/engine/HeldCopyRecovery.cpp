#include "engine/HeldCopyRecovery.h"

#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueTime.h"
#include "catalogue/HeldCopies.h"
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

#include <map>

namespace quorvel {

using namespace Qt::StringLiterals;

namespace {

void Exec(CatalogueQuery& query, const QString& sql) {
    query.Close();
    query.SetSql(sql);
    query.ExecSql();
}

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
        for (const Held& held : disk.value()) {
            // The target folder where its disk is mounted now.
            QString folder = held.copy.destDir;
            if (VolumeSerialOfPath(folder, volumes) != serial)
                folder = RelocatePathToMount(folder, mount);
            auto root = roots.find(folder);
            if (root == roots.end())
                root = roots.emplace(folder, Folder::Open(folder)).first;
            if (!root->second.IsOpen())
                continue;
            const QList<DiskCopy> others = recorded.value(held.copy.path);
            const bool latest = others.isEmpty() || IsLaterCopy(held.copy, others.first());
            const Folder& at = root->second;
            const auto found = [&](const DiskCopy& copy, bool newest, const QString& time) {
                const std::optional<struct stat> st = StatFileBelow(at, PlaceOf(copy, newest));
                return st && qint64(st->st_size) == copy.size &&
                       SameRecordedTime(st->st_mtim.tv_sec, time);
            };
            if (found(held.copy, latest, held.fileTime)) {
                putBack.append(held.copy.id);
                continue;
            }
            // Stopped between moving the older copy aside and recording the
            // new one: the older copy goes back into the mirror, over the
            // new copy that no row records, and its row with it.
            if (latest && found(held.copy, false, held.fileTime) &&
                MoveFileBelow(at, PlaceOf(held.copy, false), PlaceOf(held.copy, true))) {
                putBack.append(held.copy.id);
                continue;
            }
            dropped.append(held.copy.id);
            // The latest row left then claims the mirror: its copy goes there
            // from its versions folder.
            if (latest && !others.isEmpty()) {
                const QStringList aside = PlaceOf(others.first(), false);
                const QStringList mirror = PlaceOf(others.first(), true);
                if (StatFileBelow(at, aside)) {
                    at.Descend(mirror.mid(0, mirror.size() - 1), true);
                    if (!MoveFileBelow(at, aside, mirror))
                        WriteDebugLog(QStringLiteral("旧版本未能移回镜像：") + others.first().path);
                }
            }
        }
    }
    if (putBack.isEmpty() && dropped.isEmpty())
        return recovery;
    Exec(query, QStringLiteral("PRAGMA synchronous = FULL"));
    Exec(query, QStringLiteral("BEGIN TRANSACTION"));
    try {
        PutBackRows(query, putBack);
        DropHeldRows(query, dropped);
        Exec(query, QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            Exec(query, QStringLiteral("ROLLBACK"));
            Exec(query, QStringLiteral("PRAGMA synchronous = NORMAL"));
        } catch (...) {
        }
        throw;
    }
    Exec(query, QStringLiteral("PRAGMA synchronous = NORMAL"));
    recovery.putBack = int(putBack.size());
    recovery.dropped = int(dropped.size());
    return recovery;
}

} // namespace quorvel
