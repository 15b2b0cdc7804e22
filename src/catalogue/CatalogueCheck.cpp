#include "catalogue/CatalogueCheck.h"

#include "catalogue/CatalogueCheckStamp.h"
#include "catalogue/CatalogueCopyStamp.h"
#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueStore.h"
#include "catalogue/ConnectionString.h"
#include "catalogue/EngineErrorText.h"
#include "catalogue/SqlCipherDatabase.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "platform/LogFiles.h"
#include "platform/ProgramFolder.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <future>
#include <memory>

namespace quorvel {

namespace {

QString ScratchCheckPath() {
    return ProgramFolder() + QStringLiteral("qvdb.chk_tmp");
}

// Whether a pass is remembered: not for a check right before writes.
enum class PassMemory { Remembered, Forgotten };

CatalogueHealth Check(const QString& path, PassMemory memory,
                      const std::optional<FileStamp>& before) {
    if (!IsRegularFile(path))
        return CatalogueHealth::Unreadable;
    std::unique_ptr<SqlCipherDatabase> db;
    try {
        const ResolvedConnection target =
            ResolveConnectionString(CatalogueFileConnectionString(path));
        db = std::make_unique<SqlCipherDatabase>(target.path, target.password,
                                                 SqlCipherDatabase::Mode::OpenExisting);
    } catch (const CataloguePasswordError&) {
        throw;
    } catch (const CatalogueIoError&) {
        throw;
    } catch (const CatalogueError& error) {
        WriteDebugLog(path + QStringLiteral(" ") + error.message());
        return CatalogueHealth::Unreadable;
    }
    try {
        // SQLite reads a file's whole pages only and passes over a cut-off
        // last one; the program only ever writes whole pages.
        SqlStatement pageSize(db->handle(), "PRAGMA page_size;");
        const qint64 page = pageSize.Step() ? sqlite3_column_int64(pageSize.get(), 0) : 0;
        const qint64 size = FileSize64(path);
        if (size < 0)
            throw CatalogueIoError(QStringLiteral("无法读取文件大小"), 0);
        if (page <= 0 || size % page != 0) {
            WriteDebugLog(
                path + QStringLiteral(" 文件长度 %1 不是整页（每页 %2 字节）").arg(size).arg(page));
            return CatalogueHealth::Damaged;
        }
        // Opened with the password all the same: the same bytes with another
        // password setting do not pass.
        if (before && PassedBefore(path, *before))
            return CatalogueHealth::Sound;
        SqlStatement check(db->handle(), "PRAGMA quick_check;");
        // One row "ok", or one row per fault found. A page that could not be
        // read is reported as a row too ("… error code=266"): that is a
        // failed read, not damage.
        static const QRegularExpression code(QStringLiteral("error code=(\\d+)"));
        bool sound = true;
        while (check.Step()) {
            const QString row = QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0)));
            if (row == QLatin1String("ok"))
                continue;
            const QRegularExpressionMatch match = code.match(row);
            if (match.hasMatch() && IsAccessFailure(match.captured(1).toInt())) {
                WriteDebugLog(path + QStringLiteral(" quick_check: ") + row);
                throw CatalogueIoError(EngineErrorText(match.captured(1).toInt(), QString()),
                                       sqlite3_system_errno(db->handle()));
            }
            if (sound)
                WriteDebugLog(path + QStringLiteral(" quick_check: ") + row);
            sound = false;
        }
        if (!sound)
            return CatalogueHealth::Damaged;
        if (before && memory == PassMemory::Remembered)
            RememberPassed(path, *before);
        return CatalogueHealth::Sound;
    } catch (const CatalogueIoError&) {
        throw; // a failed read says nothing about the pages
    } catch (const CatalogueError& error) {
        WriteDebugLog(path + QStringLiteral(" quick_check: ") + error.message());
        return CatalogueHealth::Damaged;
    }
}

} // namespace

CatalogueHealth CheckCatalogue(const QString& path) {
    // Looked at before the file is opened: an open connection keeps a log
    // beside it.
    return Check(path, PassMemory::Remembered, CatalogueBeforeCheck(path));
}

CheckBeforeWrites CheckCatalogueBeforeWrites(const QString& path) {
    CheckBeforeWrites answer;
    const std::optional<FileStamp> before = CatalogueBeforeCheck(path);
    answer.health = Check(path, PassMemory::Forgotten, before);
    if (answer.health == CatalogueHealth::Sound)
        answer.passedAt = before;
    return answer;
}

bool PassesQuickCheck(const QString& path) {
    return CheckCatalogue(path) == CatalogueHealth::Sound;
}

std::optional<QString> StoredCatalogueKey(const QString& path) {
    const QString scratch = ScratchCheckPath();
    RemoveDatabaseFiles(scratch);
    if (!CopyFileReplacing(path, scratch))
        return std::nullopt;
    std::optional<QString> key;
    try {
        const ResolvedConnection target =
            ResolveConnectionString(CatalogueFileConnectionString(scratch));
        SqlCipherDatabase db(target.path, target.password, SqlCipherDatabase::Mode::OpenExisting);
        SqlStatement read(db.handle(),
                          "SELECT InfoValue FROM SystemInfo WHERE InfoName='asDBKey';");
        key = read.Step() ? QString::fromUtf8(
                                reinterpret_cast<const char*>(sqlite3_column_text(read.get(), 0)))
                          : QString();
    } catch (const CataloguePasswordError&) {
        RemoveDatabaseFiles(scratch);
        throw;
    } catch (const CatalogueError& error) {
        WriteDebugLog(path + QStringLiteral(" ") + error.message());
    }
    RemoveDatabaseFiles(scratch);
    return key;
}

CopyOwner CatalogueCopyOwner(const QString& folder, const QString& ourKey) {
    const QString copy = CatalogueCopyPath(folder);
    if (!PathExists(copy))
        return CopyOwner::None;
    // The copy this program wrote for this catalogue, untouched since.
    if (const std::optional<CatalogueCopyStamp> stamp = ReadCopyStamp();
        stamp && CopyUnchangedSinceWritten(*stamp, folder, ourKey))
        return CopyOwner::Ours;
    const std::optional<QString> key = StoredCatalogueKey(copy);
    if (!key || *key != ourKey)
        return CopyOwner::Foreign;
    StampOwnedCopy(folder, ourKey);
    return CopyOwner::Ours;
}

QString PendingCopyName() {
    return QLatin1String(kCatalogueCopyName) + QStringLiteral(".new");
}

void WriteCatalogueCopy(const QString& catalogue, const QString& folder, const QString& ownerKey) {
    const QString copy = CatalogueCopyPath(folder);
    const QString pending = WithTrailingSlash(folder) + PendingCopyName();
    // The catalogue is checked while its copy is written beside the old one;
    // the new copy takes the old one's place only once the check passed.
    std::future<bool> sound =
        std::async(std::launch::async, [catalogue] { return PassesQuickCheck(catalogue); });
    const Result<void> written = CopyFileReplacing(catalogue, pending);
    const Result<bool> same =
        written ? SameFileContents(catalogue, pending) : Result<bool>(written.error());
    bool passed = false;
    try {
        passed = sound.get();
    } catch (...) {
        (void)DeleteFile(pending);
        throw;
    }
    if (!passed) {
        (void)DeleteFile(pending);
        throw CatalogueDamaged(catalogue);
    }
    // A copy that cannot be written costs only the chance to rebuild from
    // it; the task goes on, with the old copy in place.
    const auto giveUp = [&pending](const QString& why) {
        (void)DeleteFile(pending);
        WriteDebugLog(pending + QStringLiteral(" ") + why);
    };
    if (!written) {
        giveUp(written.error().text());
        return;
    }
    if (!same || !*same) {
        giveUp(same ? QStringLiteral("与备份记录不符") : same.error().text());
        return;
    }
    if (const Result<void> renamed = RenameReplace(pending, copy); !renamed) {
        giveUp(renamed.error().text());
        return;
    }
    // The rename itself goes to the disk before the task reports it done.
    (void)Folder::Open(WithTrailingSlash(folder)).SyncFilesystem();
    if (!ownerKey.isEmpty())
        StampWrittenCopy(catalogue, folder, ownerKey);
}

} // namespace quorvel
