#pragma once

#include "config/BackupProperties.h"

#include <QString>

#include <functional>

namespace quorvel {

class Prompts;

using CatalogueRebuilder = std::function<bool(const QString& folder, BackupProperties&)>;

// "开始" of the rebuild view: the catalogue rebuilt from the latest backup in
// folder, the user told how it went. The rebuild loads the copy's settings
// into a record of its own (rebuilt); the creation sequence then loads them
// for the window. True when the catalogue was rebuilt.
bool RunCatalogueRebuild(Prompts& prompts, const CatalogueRebuilder& rebuild, const QString& folder,
                         BackupProperties rebuilt);

} // namespace quorvel
