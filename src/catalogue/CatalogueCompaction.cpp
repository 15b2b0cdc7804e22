#include "CatalogueCompaction.h"

#include "CatalogueError.h"
#include "CatalogueStore.h"
#include "ConnectionString.h"
#include "SqlCipherDatabase.h"
#include "engine/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/PathCodec.h"
#include "platform/ProgramFolder.h"

#include <QFile>

#include <sqlite3.h>

namespace quorvel {

namespace {

QString ScratchFilePath() {
    QString name = QLatin1String(kCatalogueFileName);
    name = name.left(name.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".cm_tmp");
    return ProgramFolder() + name;
}

void BindText(sqlite3* db, sqlite3_stmt* stmt, int index, const QByteArray& text) {
    if (sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        throw CatalogueError(QString::fromUtf8(sqlite3_errmsg(db)));
}

void RunBound(sqlite3* db, const char* sql, const QByteArray& first, const QByteArray& second) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw CatalogueError(QString::fromUtf8(sqlite3_errmsg(db)));
    try {
        BindText(db, stmt, 1, first);
        if (!second.isNull())
            BindText(db, stmt, 2, second);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            throw CatalogueError(QString::fromUtf8(sqlite3_errmsg(db)));
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
    sqlite3_finalize(stmt);
}

// Copies a file to target through a temporary name, so the target is either
// the old copy or the complete new one.
bool CopyReplacing(const QString& source, const QString& target) {
    const QString temporary = target + QStringLiteral(".part");
    DeleteFile(temporary);
    QFile in(source);
    QFile out(temporary);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray buffer;
    while (!(buffer = in.read(1 << 20)).isEmpty()) {
        if (out.write(buffer) != buffer.size()) {
            out.close();
            DeleteFile(temporary);
            return false;
        }
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!out.flush() || (out.close(), out.error() != QFileDevice::NoError) ||
        !RenameReplace(temporary, target)) {
        DeleteFile(temporary);
        return false;
    }
    return true;
}

} // namespace

void CompactDatabase(const QString& sourceConnectionString, const QString& targetConnectionString) {
    const ResolvedConnection source = ResolveConnectionString(sourceConnectionString);
    const ResolvedConnection target = ResolveConnectionString(targetConnectionString);
    if (PathExists(target.path))
        throw CatalogueError(QStringLiteral("数据库“%1”已经存在。").arg(target.path));
    if (!IsRegularFile(source.path))
        throw CatalogueError(QStringLiteral("找不到文件“%1”。").arg(source.path));
    try {
        // ATTACH opens with the main connection's flags, and it must create
        // the target.
        SqlCipherDatabase db(source.path, source.password, SqlCipherDatabase::Mode::Create);
        // Path and key are bound as parameters, never written into the text.
        RunBound(db.handle(), "ATTACH DATABASE ?1 AS compacted KEY ?2", EncodePath(target.path),
                 target.password.toUtf8());
        db.Execute("SELECT sqlcipher_export('compacted');");
        db.Execute("DETACH DATABASE compacted;");
    } catch (...) {
        DeleteFile(target.path);
        throw;
    }
    SetMode(target.path, 0600);
}

void CompactCatalogue(const QString& copyFolder) {
    const QString catalogue = CatalogueFilePath();
    const QString scratch = ScratchFilePath();
    if (PathExists(scratch))
        DeleteFile(scratch);
    CompactDatabase(CatalogueFileConnectionString(catalogue),
                    CatalogueFileConnectionString(scratch));
    // rename() replaces the old file in one step, so there is never a moment
    // without a catalogue.
    if (!RenameReplace(scratch, catalogue)) {
        DeleteFile(scratch);
        throw CatalogueError(QStringLiteral("无法替换备份记录文件“%1”").arg(catalogue));
    }
    HideCatalogueFile();
    if (!copyFolder.isEmpty())
        CopyReplacing(catalogue, copyFolder + QLatin1String(kCatalogueCopyName));
}

qint64 CatalogueSpaceReserve() {
    return FileSize64(CatalogueFilePath()) + 5242880;
}

} // namespace quorvel
