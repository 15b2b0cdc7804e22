#pragma once

#include <QString>

namespace quorvel {

// The two connection-string forms of the catalogue.
//  query form: "Provider=MSDASQL.1;Password=<pw>;Persist Security Info=True;Data Source=<dsn>"
//  file form:  "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<path>;Jet OLEDB:Database
//  Password=<pw>"
QString QueryConnectionString(const QString& dataSource, const QString& password);
QString FileConnectionString(const QString& path, const QString& password);

// The file and password a connection string names; a query form is looked up
// in the registered data sources. Throws CatalogueError when it names nothing.
struct ResolvedConnection {
    QString path;
    QString password;
};
ResolvedConnection ResolveConnectionString(const QString& connectionString);

// The connection string with its password value left out, for logs.
QString WithoutPassword(const QString& connectionString);

} // namespace quorvel
