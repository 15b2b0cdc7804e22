// Opening a catalogue file of any bytes with the catalogue password, as the
// program reads one: it opens and reads, or throws CatalogueError; it never
// crashes. Inputs over 64 KiB are skipped to keep runs quick.
#include "FuzzInput.h"

#include "catalogue/CatalogueError.h"
#include "catalogue/CataloguePassword.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/ConnectionString.h"

#include <QTemporaryDir>

#include <cstdio>

using namespace quorvel;

namespace {

void ReadAll(CatalogueQuery& query, const QString& sql) {
    query.SetSql(sql);
    query.Open();
    for (int rows = 0; !query.Eof() && rows < 1000; ++rows) {
        for (int column = 0; column < query.FieldNames().size(); ++column) {
            (void)query.FieldAsString(column);
            (void)query.FieldAsDateTime(column);
        }
        query.Next();
    }
    query.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024)
        return 0;
    static QTemporaryDir folder;
    FUZZ_CHECK(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Quorvel.BackupInfo"));
    std::FILE* file = std::fopen(path.toUtf8().constData(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, file) == size);
    std::fclose(file);

    try {
        CatalogueQuery query(
            FileConnectionString(path, QString::fromLatin1(kDefaultCataloguePassword)));
        ReadAll(query, QStringLiteral("PRAGMA quick_check"));
        ReadAll(query, QStringLiteral("SELECT InfoName, InfoValue FROM SystemInfo"));
        ReadAll(query, QStringLiteral("SELECT * FROM BackupLog"));
    } catch (const CatalogueError&) {
    }
    return 0;
}
