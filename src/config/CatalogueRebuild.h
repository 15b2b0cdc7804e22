#pragma once

#include "config/BackupProperties.h"

#include <QString>

namespace quorvel {

// Rebuilds the catalogue from folder + "Quorvel.BackupInfo", the copy a
// backup leaves on its target, and loads the settings from it into
// properties. False when the folder holds no such copy or it cannot be read
// (damaged, another password): the catalogue is then left as it was. Also
// false when the copy replaced the catalogue but its settings did not load.
bool RebuildCatalogue(const QString& folder, BackupProperties& properties);

} // namespace quorvel
