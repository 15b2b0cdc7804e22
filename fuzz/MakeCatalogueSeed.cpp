// Writes the seed inputs of fuzz_catalogue_open into the folder given: a
// small catalogue made as the program makes one (encrypted with the default
// catalogue password, every table, a setting and a record) and two
// truncations of it. Run once by hand when the seeds need renewing:
//   fuzz_catalogue_seed fuzz/corpus/fuzz_catalogue_open
#include "catalogue/CataloguePassword.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/ConnectionString.h"
#include "catalogue/SqlCipherDatabase.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace quorvel;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::filesystem::path catalogue = folder / "catalogue";
    std::filesystem::remove(catalogue);
    const QString path = QString::fromStdString(catalogue.string());
    const QString password = QString::fromLatin1(kDefaultCataloguePassword);
    {
        SqlCipherDatabase db(path, password, SqlCipherDatabase::Mode::Create);
        db.Execute("PRAGMA page_size = 1024; PRAGMA user_version = 0;");
    }
    const QString connection = FileConnectionString(path, password);
    CreateCatalogueTables(connection);
    CatalogueQuery query(connection);
    query.SetSql(QStringLiteral("INSERT INTO SystemInfo (InfoName, InfoValue) VALUES "
                                "('asDBKey', '{6F9619FF-8B86-D011-B42D-00C04FC964FF}')"));
    query.ExecSql();
    query.Release();

    std::ifstream in(catalogue, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::size_t length : {bytes.size() / 2, std::size_t(100)}) {
        std::ofstream out(folder / ("catalogue_cut_" + std::to_string(length)), std::ios::binary);
        out.write(bytes.data(), std::streamsize(std::min(length, bytes.size())));
    }
    std::printf("%zu bytes\n", bytes.size());
    return 0;
}
