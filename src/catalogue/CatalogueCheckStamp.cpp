#include "catalogue/CatalogueCheckStamp.h"

#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueStore.h"
#include "platform/FileDigest.h"
#include "platform/FileOps.h"
#include "platform/PathCodec.h"
#include "platform/ProgramFolder.h"

#include <sqlite3.h>

namespace quorvel {

namespace {

constexpr qsizetype kMostStampBytes = 4096;

QString StampFilePath() {
    return ProgramFolder() + QStringLiteral("qvdb.checkstamp");
}

// Four lines: "catalogue <path bytes in hex>", "file <inode> <size> <write
// time ns> <change time ns>", "digest <hex>", "build <SQLite source id in
// hex>". The digest line is last but one so that the rest can be compared
// before the file is read.
QByteArray StampHead(const QString& path, const FileStamp& file) {
    return "catalogue " + EncodePath(path).toHex() + "\nfile " + FileStampText(file) + '\n';
}

QByteArray StampTail(const QByteArray& digest) {
    return "digest " + digest.toHex() + "\nbuild " + QByteArray(sqlite3_sourceid()).toHex() + '\n';
}

// The file is as it was before its check, and all of it is there.
bool StillAsBefore(const QString& path, const FileStamp& before) {
    const std::optional<FileStamp> now = StampOf(path);
    return now && *now == before && AllInTheFile(path);
}

} // namespace

std::optional<FileStamp> CatalogueBeforeCheck(const QString& path) {
    if (path != CatalogueFilePath() || !AllInTheFile(path))
        return std::nullopt;
    return StampOf(path);
}

bool PassedBefore(const QString& path, const FileStamp& before) {
    const Result<QByteArray> text = ReadFileStart(StampFilePath(), kMostStampBytes);
    const QByteArray head = StampHead(path, before);
    if (!text || !text->startsWith(head))
        return false;
    const Result<QByteArray> digest = DigestOfFile(path);
    return digest && text->mid(head.size()) == StampTail(*digest) && StillAsBefore(path, before);
}

void RememberPassed(const QString& path, const FileStamp& before) {
    const Result<QByteArray> digest = DigestOfFile(path);
    if (digest && StillAsBefore(path, before))
        (void)WriteFileReplacing(StampFilePath(), StampHead(path, before) + StampTail(*digest),
                                 0600, WriteFlush::Unflushed);
}

void RememberOwnWrites(const QString& path, const FileStamp& passedAt) {
    // Another inode is another file: one put in place by a rewrite or a copy.
    const std::optional<FileStamp> now = CatalogueBeforeCheck(path);
    if (now && now->inode == passedAt.inode)
        RememberPassed(path, *now);
}

} // namespace quorvel
