#include "catalogue/CatalogueCheckStamp.h"

#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueStore.h"
#include "platform/FileDigest.h"
#include "platform/FileOps.h"
#include "platform/PathCodec.h"
#include "platform/ProgramFolder.h"

#include <QList>

#include <sqlite3.h>

namespace quorvel {

namespace {

constexpr qsizetype kMostStampBytes = 4096;

QString StampFilePath() {
    return ProgramFolder() + QStringLiteral("qvdb.checkstamp");
}

QByteArray BuildId() {
    return QByteArray(sqlite3_sourceid());
}

// Three lines: "catalogue <path bytes in hex>", "digest <hex>",
// "build <SQLite source id in hex>".
QByteArray StampText(const QString& path, const QByteArray& digest) {
    return "catalogue " + EncodePath(path).toHex() + "\ndigest " + digest.toHex() + "\nbuild " +
           BuildId().toHex() + '\n';
}

// The file is as it was when its bytes were read, and all of it is there.
bool StillAsRead(const QString& path, const CatalogueBytes& bytes) {
    const std::optional<FileStamp> now = StampOf(path);
    return now && *now == bytes.file && AllInTheFile(path);
}

} // namespace

std::optional<CatalogueBytes> CatalogueBytesOf(const QString& path) {
    if (path != CatalogueFilePath() || !AllInTheFile(path))
        return std::nullopt;
    const std::optional<FileStamp> file = StampOf(path);
    if (!file)
        return std::nullopt;
    const Result<QByteArray> digest = DigestOfFile(path);
    if (!digest)
        return std::nullopt;
    return CatalogueBytes{*file, *digest};
}

bool PassedBefore(const QString& path, const CatalogueBytes& bytes) {
    const Result<QByteArray> text = ReadFileStart(StampFilePath(), kMostStampBytes);
    return text && *text == StampText(path, bytes.digest) && StillAsRead(path, bytes);
}

void RememberPassed(const QString& path, const CatalogueBytes& bytes) {
    if (StillAsRead(path, bytes))
        (void)WriteFileReplacing(StampFilePath(), StampText(path, bytes.digest), 0600);
}

} // namespace quorvel
