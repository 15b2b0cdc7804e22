#pragma once

#include <QString>

namespace quorvel {

// True when the catalogue has the older schema that start-up converts. A
// catalogue that cannot be opened answers false after two debug-log lines.
bool IsOlderCatalogue(const QString& connectionString);

// Copies the disk register and the settings and converts the backup records
// of an older catalogue into a new one. Throws CatalogueError.
void ConvertOlderCatalogue(const QString& fromConnectionString, const QString& toConnectionString);

} // namespace quorvel
