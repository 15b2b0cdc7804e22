#pragma once

#include "config/BackupProperties.h"

namespace quorvel {

// The program folder, catalogue and settings the desktop program uses, opened
// for a command. Failures throw CommandError with a message for the user.

// The program folder, as the desktop program finds it; with forWriting it
// must be writable.
void UseProgramFolder(bool forWriting);

// For a command that holds the instance lock: the catalogue prepared as the
// desktop program prepares it at start-up (made, or converted from an older
// form). One that does not open is left as it is, for the desktop program to
// ask about.
void PrepareCatalogueForRun();

// For the commands that only read: the catalogue as it is, never made,
// converted or changed.
void OpenCatalogueForReading();

// The stored settings. A first start's defaults are stored when
// storeDefaults is set, as the desktop program stores them.
BackupProperties LoadStoredSettings(bool storeDefaults);

} // namespace quorvel
