#pragma once

#include <QString>

struct sqlite3;

namespace quorvel {

// The catalogue's statements are written in the Jet (Access) dialect and keep
// that text; this turns one into the SQLite text that runs it:
//  - "[X] AUTOINCREMENT" becomes "[X] INTEGER PRIMARY KEY AUTOINCREMENT";
//  - Memo and date columns are declared with TEXT affinity, so every stored
//    text (a file called "0012", a date) reads back exactly as written;
//  - "+" outside string literals becomes "||" (every + joins text).
QString TranslateJetSql(const QString& jet);

// Registers CDate(text) and CHR(n) on a connection. Throws CatalogueError.
void RegisterJetFunctions(sqlite3* db);

// The canonical stored form of a date-time, 'yyyy-mm-dd hh:nn:ss'.
inline constexpr char kCatalogueDateFormat[] = "yyyy-MM-dd HH:mm:ss";

} // namespace quorvel
