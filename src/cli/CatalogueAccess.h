#pragma once

#include "catalogue/CatalogueError.h"
#include "config/BackupProperties.h"

#include <QString>

#include <functional>

namespace quorvel {

// The program folder, catalogue and settings the desktop program uses, opened
// for a command. Failures throw CommandError with a message for the user.

// The program folder, as the desktop program finds it; with forWriting it
// must be writable. Only with create is a missing one made (init, rebuild);
// otherwise the command stops and says how to make one.
void UseProgramFolder(bool forWriting, bool create = false);

// For a catalogue that could not be read at all (an I/O error, no
// permission): what failed, and that the file was left as it was.
QString NotReadableNowText(const QString& path, const CatalogueIoError& error);

// "找不到备份记录数据库 …：请先运行 quorvel-cli init …" when the program folder
// holds no catalogue: only init makes one.
QString NoCatalogueText(const QString& path);
void RequireCatalogue();

// For a command that holds the instance lock: the catalogue prepared as the
// desktop program prepares it at start-up (converted from an older form, the
// tables added since). It must exist: this never makes a new one. One that
// does not open is left as it is, for the desktop program to ask about.
enum class CatalogueNeed { MustExist, MayCreate };
void PrepareCatalogueForRun(CatalogueNeed need = CatalogueNeed::MustExist);

// For the commands that only read: the catalogue as it is, never made,
// converted or changed.
void OpenCatalogueForReading();
// For the same commands: a catalogue that fails its check is not read at all,
// since a damaged page would leave out what it held without a word. check
// answers whether it passes (the quick check when empty).
void RefuseDamagedCatalogue(const std::function<bool()>& check = {});

// The stored settings. A first start's defaults are stored when
// storeDefaults is set, as the desktop program stores them.
BackupProperties LoadStoredSettings(bool storeDefaults);

} // namespace quorvel
