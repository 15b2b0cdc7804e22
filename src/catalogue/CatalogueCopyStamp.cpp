/*
 * Keeps the copy stamp as a small text file in the program folder and compares it with the files
 * as they are now. StampWrittenCopy records a copy just written, together with the catalogue's
 * state. StampOwnedCopy records a copy only found to be ours, with no catalogue state.
 * StampOfCurrentCopy and CopyUnchangedSinceWritten read the stamp back and match it against fresh
 * file stamps, the catalogue's path and the owner digest. Any line that does not parse makes the
 * whole stamp count as absent.
 */
#include "catalogue/CatalogueCopyStamp.h"

#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueStore.h"
#include "platform/FileOps.h"
#include "platform/PathCodec.h"
#include "platform/ProgramFolder.h"

#include <QCryptographicHash>
#include <QList>

namespace quorvel {

namespace {

// Caps how much of the stamp file is read; a larger file is not read in full.
constexpr qsizetype kMostStampBytes = 65536;

QString StampFilePath() {
    return ProgramFolder() + QStringLiteral("qvdb.copystamp");
}

// Accepts a line of exactly five space-separated fields, a label and four numbers: the first
// unsigned and the rest signed. Any conversion that fails rejects the line.
std::optional<FileStamp> ParseStamp(const QList<QByteArray>& fields) {
    if (fields.size() != 5)
        return std::nullopt;
    bool ok[4] = {};
    const FileStamp stamp{fields.at(1).toULongLong(&ok[0]), fields.at(2).toLongLong(&ok[1]),
                          fields.at(3).toLongLong(&ok[2]), fields.at(4).toLongLong(&ok[3])};
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3])
        return std::nullopt;
    return stamp;
}

} // namespace

QString CatalogueCopyPath(const QString& folder) {
    return WithTrailingSlash(folder) + QLatin1String(kCatalogueCopyName);
}

// SHA-256 gives 32 bytes, the length ReadCopyStamp demands of a stored owner.
QByteArray CopyOwnerDigest(const QString& key) {
    return QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
}

std::optional<CatalogueCopyStamp> ReadCopyStamp() {
    const Result<QByteArray> text = ReadFileStart(StampFilePath(), kMostStampBytes);
    if (!text)
        return std::nullopt;
    // Four lines: "copy <path bytes in hex>", "file <stamp>",
    // "catalogue <stamp>" or "catalogue -", "owner <digest in hex>".
    const QList<QByteArray> lines = text->split('\n');
    // A written stamp ends in a newline, so split gives five parts with an empty last one; fewer
    // than four parts means the file was cut short.
    if (lines.size() < 4)
        return std::nullopt;
    const QList<QByteArray> copy = lines.at(0).split(' ');
    const QList<QByteArray> file = lines.at(1).split(' ');
    const QList<QByteArray> catalogue = lines.at(2).split(' ');
    const QList<QByteArray> owner = lines.at(3).split(' ');
    // value(0) is enough for "file" and "catalogue" because ParseStamp checks their field count
    // afterwards.
    if (copy.size() != 2 || copy.at(0) != "copy" || file.value(0) != "file" ||
        catalogue.value(0) != "catalogue" || owner.size() != 2 || owner.at(0) != "owner")
        return std::nullopt;
    CatalogueCopyStamp stamp;
    // The path is stored as hex of its encoded bytes, so spaces or newlines in it cannot break the
    // line layout.
    stamp.copyPath = DecodePath(QByteArray::fromHex(copy.at(1)));
    const std::optional<FileStamp> copyFile = ParseStamp(file);
    if (stamp.copyPath.isEmpty() || !copyFile)
        return std::nullopt;
    stamp.copy = *copyFile;
    // "catalogue -" marks a stamp written by StampOwnedCopy, which is kept as nothing rather than
    // rejected.
    if (!(catalogue.size() == 2 && catalogue.at(1) == "-")) {
        stamp.catalogue = ParseStamp(catalogue);
        if (!stamp.catalogue)
            return std::nullopt;
    }
    stamp.owner = QByteArray::fromHex(owner.at(1));
    // Hex of any other length, such as a truncated line, rejects the whole stamp.
    if (stamp.owner.size() != 32)
        return std::nullopt;
    return stamp;
}

void WriteCopyStamp(const CatalogueCopyStamp& stamp) {
    const QByteArray text = "copy " + EncodePath(stamp.copyPath).toHex() + "\nfile " +
                            FileStampText(stamp.copy) + "\ncatalogue " +
                            (stamp.catalogue ? FileStampText(*stamp.catalogue) : QByteArray("-")) +
                            "\nowner " + stamp.owner.toHex() + '\n';
    (void)WriteFileReplacing(StampFilePath(), text, 0600);
}

std::optional<CatalogueCopyStamp> StampOfCurrentCopy(const QString& catalogue) {
    std::optional<CatalogueCopyStamp> stamp = ReadCopyStamp();
    // A log or journal beside the catalogue may hold changes that the file's own stamp does not
    // show, so the stamp cannot vouch for it.
    if (!stamp || !stamp->catalogue || HasCompanionFiles(catalogue))
        return std::nullopt;
    const std::optional<FileStamp> now = StampOf(catalogue);
    if (!now || *now != *stamp->catalogue)
        return std::nullopt;
    return stamp;
}

bool CopyUnchangedSinceWritten(const CatalogueCopyStamp& stamp, const QString& folder,
                               const QString& key) {
    // Both the path and the owner digest must match, so a stamp made for another folder or key
    // setting never vouches for this copy.
    if (stamp.copyPath != CatalogueCopyPath(folder) || stamp.owner != CopyOwnerDigest(key))
        return false;
    const std::optional<FileStamp> now = StampOf(stamp.copyPath);
    return now && *now == stamp.copy;
}

void StampWrittenCopy(const QString& catalogue, const QString& folder, const QString& key) {
    const QString copy = CatalogueCopyPath(folder);
    const std::optional<FileStamp> copyFile = StampOf(copy);
    const std::optional<FileStamp> catalogueFile = StampOf(catalogue);
    // Nothing is written when either file is missing or the catalogue has companions, because the
    // catalogue's stamp would then not describe all its records.
    if (!copyFile || !catalogueFile || HasCompanionFiles(catalogue))
        return;
    WriteCopyStamp({copy, *copyFile, catalogueFile, CopyOwnerDigest(key)});
}

// Writes a stamp without catalogue state, which StampOfCurrentCopy always refuses.
void StampOwnedCopy(const QString& folder, const QString& key) {
    const QString copy = CatalogueCopyPath(folder);
    if (const std::optional<FileStamp> copyFile = StampOf(copy))
        WriteCopyStamp({copy, *copyFile, std::nullopt, CopyOwnerDigest(key)});
}

} // namespace quorvel
