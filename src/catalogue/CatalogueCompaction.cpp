#include "catalogue/CatalogueCompaction.h"

#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueStore.h"
#include "catalogue/ConnectionString.h"
#include "catalogue/SqlCipherDatabase.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/PathCodec.h"
#include "platform/ProgramFolder.h"

namespace quorvel {

namespace {

QString ScratchFilePath() {
    QString name = QLatin1String(kCatalogueFileName);
    name = name.left(name.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".cm_tmp");
    return ProgramFolder() + name;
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
        {
            SqlStatement attach(db.handle(), "ATTACH DATABASE ?1 AS compacted KEY ?2");
            attach.Bind(1, EncodePath(target.path));
            attach.Bind(2, target.password.toUtf8());
            attach.Run();
        }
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
        CopyFileReplacing(catalogue, copyFolder + QLatin1String(kCatalogueCopyName));
}

qint64 CatalogueSpaceReserve() {
    return FileSize64(CatalogueFilePath()) + 5242880;
}

} // namespace quorvel
