#include "config/CatalogueRebuild.h"

namespace quorvel {

bool RebuildCatalogue(const QString&, BackupProperties&) {
    return false;
}

} // namespace quorvel
