#pragma once

#include "config/BackupProperties.h"

#include <QString>

namespace quorvel {

// Rebuilds the catalogue from folder + "Quorvel.BackupInfo", the copy a
// backup leaves on its target, and loads the settings from it into
// properties. False when the folder holds no such copy or it cannot be read
// (damaged, another password) or is not a current catalogue: the catalogue
// and properties are then left as they were. Also false when the copy
// replaced the catalogue but its settings did not load. A statement failure
// while the settings load throws CatalogueError (as does an unusable password
// setting, CataloguePasswordError). A catalogue that failed its check is kept
// under a new name first; keptAs (when given) receives it.
bool RebuildCatalogue(const QString& folder, BackupProperties& properties,
                      QString* keptAs = nullptr);

} // namespace quorvel
