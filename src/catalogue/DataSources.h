#pragma once

#include <QString>

namespace quorvel {

// The process's table of catalogue data sources: data source name -> file.
// It stands in for the system data sources of the ODBC driver manager.
// Returns false (and registers nothing) for an empty name or path.
bool AddDataSource(const QString& name, const QString& path);

// The file registered under name, or the empty text.
QString LookupDataSource(const QString& name);

} // namespace quorvel
