#include "catalogue/CatalogueMigration.h"

#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueSchema.h"

namespace quorvel {

// The older format is not recognised yet: every catalogue that opens is
// either current or set aside.
bool IsOlderCatalogue(const QString& connectionString) {
    ReadCatalogueLayout(connectionString);
    return false;
}

void ConvertOlderCatalogue(const QString&, const QString&) {
    throw CatalogueError(QStringLiteral("不支持转换旧版备份记录"));
}

} // namespace quorvel
