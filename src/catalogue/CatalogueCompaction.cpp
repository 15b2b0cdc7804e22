#include "catalogue/CatalogueCompaction.h"

#include "catalogue/CatalogueCheck.h"
#include "catalogue/CatalogueCopyStamp.h"
#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CataloguePassword.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/CatalogueStore.h"
#include "catalogue/ConnectionString.h"
#include "catalogue/SqlCipherDatabase.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/LogFiles.h"
#include "platform/PathCodec.h"
#include "platform/ProgramFolder.h"

#include <sqlite3.h>

namespace quorvel {

namespace {

// Whether rewriting the catalogue would give much back: it is rewritten when
// at least an eighth of it is free pages. Rewriting a large catalogue takes
// seconds on every task, for a file that is already nearly as small as it
// gets.
bool WorthRewriting(const QString& catalogue) {
    const ResolvedConnection source =
        ResolveConnectionString(CatalogueFileConnectionString(catalogue));
    SqlCipherDatabase db(source.path, source.password, SqlCipherDatabase::Mode::OpenExisting);
    SqlStatement pages(db.handle(), "PRAGMA page_count;");
    SqlStatement free(db.handle(), "PRAGMA freelist_count;");
    if (!pages.Step() || !free.Step())
        return true;
    const qint64 total = sqlite3_column_int64(pages.get(), 0);
    const qint64 unused = sqlite3_column_int64(free.get(), 0);
    return unused > 0 && unused * 8 >= total;
}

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
            attach.Bind(2, CatalogueKeyBytes(target.password));
            attach.Run();
        }
        db.Execute("SELECT sqlcipher_export('compacted');");
        db.Execute("DETACH DATABASE compacted;");
    } catch (...) {
        (void)DeleteFile(target.path); // the failure that matters is the one thrown
        throw;
    }
    // Some filesystems keep no modes; the file is written all the same.
    (void)SetMode(target.path, 0600);
}

void CompactCatalogue(const QString& copyFolder, const QString& ownerKey) {
    const QString catalogue = CatalogueFilePath();
    const QString scratch = ScratchFilePath();
    RemoveDatabaseFiles(scratch);
    // A damaged catalogue is neither rewritten nor copied: a rewrite could
    // drop what it cannot read and then pass for a whole one.
    const auto damagedFirst = [&] {
        if (!copyFolder.isEmpty() && !PassesQuickCheck(catalogue))
            throw CatalogueDamaged(catalogue);
    };
    bool rewrite = false;
    try {
        rewrite = WorthRewriting(catalogue);
        if (!rewrite) {
            // The file stays as it is, complete with what its log held.
            FoldCompanionFiles(catalogue);
        }
    } catch (const CataloguePasswordError&) {
        throw;
    } catch (const CatalogueError&) {
        damagedFirst(); // a file that does not open is told as damaged when it is
        throw;
    }
    if (!rewrite) {
        HideCatalogueFile();
        // Checked while it is copied: the pages checked are the ones copied.
        if (!copyFolder.isEmpty())
            WriteCatalogueCopy(catalogue, copyFolder, ownerKey);
        return;
    }
    damagedFirst();
    CompactDatabase(CatalogueFileConnectionString(catalogue),
                    CatalogueFileConnectionString(scratch));
    try {
        // The compaction read everything through the log; a log still beside
        // the file would be read into the compacted one.
        FoldCompanionFiles(catalogue);
    } catch (...) {
        RemoveDatabaseFiles(scratch);
        throw;
    }
    // rename() replaces the old file in one step, so there is never a moment
    // without a catalogue.
    if (!RenameReplace(scratch, catalogue)) {
        RemoveDatabaseFiles(scratch);
        throw CatalogueError(QStringLiteral("无法替换备份记录文件“%1”").arg(catalogue));
    }
    HideCatalogueFile();
    if (!copyFolder.isEmpty())
        WriteCatalogueCopy(catalogue, copyFolder, ownerKey);
}

void KeepCatalogueCopy(const CatalogueCopyStamp& stamp) {
    const QString catalogue = CatalogueFilePath();
    FoldCompanionFiles(catalogue);
    HideCatalogueFile();
    const std::optional<FileStamp> now = StampOf(catalogue);
    if (!now || HasCompanionFiles(catalogue))
        return;
    CatalogueCopyStamp moved = stamp;
    moved.catalogue = *now;
    WriteCopyStamp(moved);
}

bool ReplaceCatalogueFromCopy(const QString& copyPath, QString* keptAs) {
    if (keptAs)
        keptAs->clear();
    const QString catalogue = CatalogueFilePath();
    const QString scratch = ScratchFilePath();
    RemoveDatabaseFiles(scratch);
    try {
        CompactDatabase(CatalogueFileConnectionString(copyPath),
                        CatalogueFileConnectionString(scratch));
    } catch (const CataloguePasswordError&) {
        throw;
    } catch (const CatalogueError& error) {
        // Damaged, made with another password, or not a catalogue at all.
        WriteDebugLog(copyPath + QStringLiteral(" ") + error.message());
        RemoveDatabaseFiles(scratch);
        return false;
    }
    // Only a complete, sound catalogue of the current kind replaces the live one.
    if (!IsCurrentCatalogue(CatalogueFileConnectionString(scratch)) || !PassesQuickCheck(scratch)) {
        RemoveDatabaseFiles(scratch);
        return false;
    }
    // The copy is the remedy for a damaged catalogue, but the damaged file
    // may still hold records the copy lacks: it is kept under a new name.
    bool sound = true;
    try {
        sound = !PathExists(catalogue) ||
                (CheckCatalogue(catalogue) == CatalogueHealth::Sound &&
                 IsCurrentCatalogue(CatalogueFileConnectionString(catalogue)));
    } catch (...) {
        RemoveDatabaseFiles(scratch);
        throw;
    }
    if (!sound) {
        QString aside;
        try {
            aside = SetCatalogueAside();
        } catch (const CatalogueError& error) {
            WriteDebugLog(error.message());
            RemoveDatabaseFiles(scratch);
            return false;
        }
        WriteDebugLog(QStringLiteral("无法使用的数据库已改名为：") + aside);
        if (keptAs)
            *keptAs = aside;
        if (!RenameNoReplace(scratch, catalogue)) {
            RemoveDatabaseFiles(scratch);
            return false;
        }
        HideCatalogueFile();
        return true;
    }
    try {
        FoldCompanionFiles(catalogue);
    } catch (const CatalogueUnreadable&) {
        // The old file cannot be opened, so its log cannot be folded; it is
        // replaced now and its companions must not be read into the new one.
        RemoveCompanionFiles(catalogue);
    } catch (const CatalogueError& error) {
        WriteDebugLog(error.message());
        RemoveDatabaseFiles(scratch);
        return false;
    }
    if (!RenameReplace(scratch, catalogue)) {
        RemoveDatabaseFiles(scratch);
        return false;
    }
    HideCatalogueFile();
    return true;
}

qint64 CatalogueSpaceReserve() {
    return FileSize64(CatalogueFilePath()) + 5242880;
}

} // namespace quorvel
