/*
 * Replaces the catalogue with the copy a backup left in the given folder, then reloads the
 * settings. The two early returns leave everything untouched.
 */
#include "config/CatalogueRebuild.h"

#include "catalogue/CatalogueCompaction.h"
#include "catalogue/CatalogueStore.h"
#include "config/SettingsStore.h"
#include "platform/FileSystem.h"

namespace quorvel {

bool RebuildCatalogue(const QString& folder, BackupProperties& properties, QString* keptAs) {
    const QString source = WithTrailingSlash(folder) + QLatin1String(kCatalogueCopyName);
    if (!IsRegularFile(source))
        return false;
    if (!ReplaceCatalogueFromCopy(source, keptAs))
        return false;
    // From here the catalogue is already replaced, so false means only that the settings were
    // incomplete.
    return LoadSettings(properties);
}

} // namespace quorvel
