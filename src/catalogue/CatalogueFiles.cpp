#include "catalogue/CatalogueFiles.h"

#include "catalogue/CatalogueError.h"
#include "catalogue/CataloguePassword.h"
#include "catalogue/SqlCipherDatabase.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"

#include <array>

namespace quorvel {

namespace {

constexpr std::array<const char*, 3> kCompanionSuffixes = {"-wal", "-shm", "-journal"};

QString Companion(const QString& path, const char* suffix) {
    return path + QLatin1String(suffix);
}

bool IsFree(const QString& path) {
    return !PathExists(path) && !HasCompanionFiles(path);
}

} // namespace

bool HasCompanionFiles(const QString& path) {
    for (const char* suffix : kCompanionSuffixes)
        if (PathExists(Companion(path, suffix)))
            return true;
    return false;
}

bool AllInTheFile(const QString& path) {
    const QString log = Companion(path, "-wal");
    return !PathExists(Companion(path, "-journal")) && (!PathExists(log) || FileSize64(log) == 0);
}

void RemoveCompanionFiles(const QString& path) {
    for (const char* suffix : kCompanionSuffixes)
        RemoveFile(Companion(path, suffix));
}

void RemoveDatabaseFiles(const QString& path) {
    RemoveFile(path);
    RemoveCompanionFiles(path);
}

void FoldCompanionFiles(const QString& path) {
    if (!HasCompanionFiles(path))
        return;
    try {
        // Opening recovers a log or a journal; the last connection to close
        // checkpoints the log and removes it.
        SqlCipherDatabase db(path, CataloguePassword(), SqlCipherDatabase::Mode::OpenExisting);
        db.Execute("PRAGMA wal_checkpoint(TRUNCATE);");
    } catch (const CataloguePasswordError&) {
        throw;
    } catch (const CatalogueError& error) {
        throw CatalogueUnreadable(path, error.message());
    }
    if (PathExists(Companion(path, "-wal")) || PathExists(Companion(path, "-journal")))
        throw CatalogueError(QStringLiteral("备份记录文件“%1”正在使用中").arg(path));
    // An index without its log describes nothing.
    RemoveFile(Companion(path, "-shm"));
}

void RemoveOrphanCompanions(const QString& path) {
    if (!PathExists(path))
        RemoveCompanionFiles(path);
}

QString MoveCatalogueAside(const QString& from, const QString& folder, const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = fileName.left(dot);
    const QString ext = fileName.mid(dot);
    int number = 1;
    for (int attempt = 0; attempt < 1000; ++attempt, ++number) {
        const QString target =
            folder + base + (number == 1 ? QString() : QStringLiteral("(%1)").arg(number)) + ext;
        if (!IsFree(target))
            continue;
        if (RenameNoReplace(from, target)) {
            // A log left by a crash belongs to the file it was written for;
            // it goes along, so it is neither lost nor read into the next
            // catalogue of the old name.
            for (const char* suffix : kCompanionSuffixes)
                if (PathExists(Companion(from, suffix)))
                    (void)RenameNoReplace(Companion(from, suffix), Companion(target, suffix));
            return target;
        }
        if (!PathExists(from) || !PathExists(target))
            break; // not a lost race with another file of that name
    }
    throw CatalogueError(QStringLiteral("无法将“%1”改名").arg(from));
}

void RenameCatalogue(const QString& from, const QString& to) {
    FoldCompanionFiles(from);
    RemoveOrphanCompanions(to);
    if (!RenameNoReplace(from, to))
        throw CatalogueError(QStringLiteral("无法将“%1”改名为“%2”").arg(from, to));
}

} // namespace quorvel
