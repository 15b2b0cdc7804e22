#include "disks/DamagedCopies.h"

#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/OlderCopies.h"
#include "engine/TextForms.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "platform/MoveAside.h"
#include "platform/PathCodec.h"
#include "platform/Volumes.h"

#include <cerrno>

namespace quorvel {

using namespace Qt::StringLiterals;

namespace {

const QChar kSeparator = QLatin1Char('/');

// A place below the target folder as its folders and its name.
struct Place {
    QStringList folders;
    QByteArray name;
};

Place PlaceOf(const QStringList& target, const QString& belowTarget) {
    Place place;
    QStringList parts = target + belowTarget.split(kSeparator, Qt::SkipEmptyParts);
    place.name = EncodePath(parts.isEmpty() ? QString() : parts.takeLast());
    place.folders = parts;
    return place;
}

QString PathOf(const QString& mountPoint, const QStringList& folders, const QByteArray& name) {
    return WithTrailingSlash(mountPoint) +
           (folders + QStringList{DecodePath(name)}).join(kSeparator);
}

} // namespace

DamagedCopies::DamagedCopies(const QString& connectionString)
    : connectionString_(connectionString) {}

bool DamagedCopies::RowStillThere(qint64 backupId) {
    CatalogueQuery query(connectionString_);
    query.SetSql(u"SELECT ID FROM BackupLog WHERE ID="_s + QString::number(backupId));
    query.Open();
    const bool found = !query.Eof();
    query.Release();
    return found;
}

void DamagedCopies::RemoveRow(qint64 backupId, qint64 olderBackupId) {
    // Durably: the copy is already gone from where the row places it.
    CatalogueQuery query(connectionString_);
    const QString id = QString::number(backupId);
    auto exec = [&query](const QString& sql) {
        query.SetSql(sql);
        query.ExecSql();
    };
    exec(QStringLiteral("PRAGMA synchronous = FULL"));
    exec(QStringLiteral("BEGIN TRANSACTION"));
    try {
        exec(u"DELETE FROM CopyDetail WHERE BackupID="_s + id);
        exec(u"DELETE FROM BackupLog WHERE ID="_s + id);
        // The version before it is now its path's newest row.
        UnmarkOlderCopies(query, {backupId, olderBackupId});
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            exec(QStringLiteral("ROLLBACK"));
        } catch (const CatalogueError&) {
        }
        throw;
    }
    query.Release();
}

DamagedCopyOutcome DamagedCopies::SetAside(const CopyFinding& finding, const QString& mountPoint) {
    DamagedCopyOutcome outcome;
    const RecordedCopy& copy = finding.copy;
    const QString copyText = LogText(finding.copyPath);
    auto notMoved = [&](const QString& why) {
        outcome.line = QStringLiteral("损坏的副本未能移开：%1（%2）").arg(copyText, why);
        return outcome;
    };
    const QStringList target = FoldersBelowMount(copy.destDir, mountPoint);
    // Where the copy lies: the mirror for the newest of its path on the
    // disk, its task's versions folder for an older one (which then has no
    // older copy to take its place).
    const QString placePath =
        copy.placeBelowTarget.isEmpty() ? BackupDiskPathOf(copy.sourcePath) : copy.placeBelowTarget;
    const Place mirror = PlaceOf(target, placePath);
    const Place aside =
        PlaceOf(target, QString::fromUtf16(kDamagedFolder) + kSeparator + placePath);
    Place older;
    if (copy.olderBackupId >= 0) {
        const QString stored = StoredPathOf(copy.sourcePath, false, copy.olderBackupTime);
        if (stored.isEmpty())
            return notMoved(QStringLiteral("它的上一个版本的位置无法确定"));
        older = PlaceOf(target, stored);
    }
    if (copy.backupId < 0 || mirror.name.isEmpty() || aside.name.isEmpty())
        return notMoved(QStringLiteral("备份记录中没有它的位置"));

    bool movedAway = false;
    try {
        // A backup since the check may have replaced the copy and its row.
        if (!RowStillThere(copy.backupId))
            return notMoved(QStringLiteral("它的备份记录已经改变"));
        const Folder disk = Folder::Open(mountPoint);
        const Folder from = disk.Descend(mirror.folders, false);
        const Folder to = disk.Descend(aside.folders, true);
        if (!to.IsOpen())
            return notMoved(SystemErrorText(to.Error()));
        // The order keeps every row true whenever the work stops: no row
        // ever places a copy where another file stands.
        // 1. The damaged copy leaves the mirror, and that is made durable.
        //    Its row still places it there: the copy is missing, no more.
        const Result<QByteArray> moved = MoveAside(from, mirror.name, to, aside.name);
        if (!moved)
            return notMoved(SystemErrorText(moved.error().code()));
        movedAway = true;
        if (!disk.SyncFilesystem()) {
            outcome.line = QStringLiteral("损坏的副本已移开，但磁盘未能确认写入，"
                                          "它的备份记录未删除：%1（%2）")
                               .arg(copyText, SystemErrorText(errno));
            return outcome;
        }
        // 2. Its row goes, durably. An older row of the path on the disk is
        //    now the newest and places its copy in the mirror, which is empty
        //    (missing again, never another file).
        RemoveRow(copy.backupId, copy.olderBackupId);
        outcome.setAside = true;
        outcome.line = QStringLiteral("损坏的副本已移到 %1，下次备份时将重新复制这个文件")
                           .arg(LogText(PathOf(mountPoint, aside.folders, *moved)));
        // 3. The older copy moves from its versions folder into the mirror,
        //    never over anything that stands there.
        if (copy.olderBackupId >= 0) {
            const Folder versions = disk.Descend(older.folders, false);
            const Result<void> back = MoveWithoutReplacing(versions, older.name, from, mirror.name);
            if (!back || !disk.SyncFilesystem())
                outcome.line += QStringLiteral("；它的上一个版本未能移回原位：%1（%2）")
                                    .arg(LogText(PathOf(mountPoint, older.folders, older.name)),
                                         SystemErrorText(back ? errno : back.error().code()));
            else
                outcome.line += QStringLiteral("；它的上一个版本已移回原位");
        }
    } catch (const CatalogueError& error) {
        if (!movedAway)
            return notMoved(error.message());
        outcome.line = QStringLiteral("损坏的副本已移开，但它的备份记录未能删除：%1（%2）")
                           .arg(copyText, error.message());
    }
    return outcome;
}

} // namespace quorvel
