#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace quorvel {

// Table name -> its column names in order, as the older catalogue has them.
QMap<QString, QStringList> OlderCatalogueLayout();

// True when the catalogue has exactly the older schema. A catalogue that is
// of that kind but lacks SystemInfo gets an empty one first; any other file
// is left as it is. A catalogue that cannot be opened answers false after
// two debug-log lines.
bool IsOlderCatalogue(const QString& connectionString);

// The three conversion steps, each from an older catalogue to a new, current
// one, in this order. Statement failures throw CatalogueError.
void CopyDiskRegister(const QString& fromConnectionString, const QString& toConnectionString);
void CopySettings(const QString& fromConnectionString, const QString& toConnectionString);
// Groups the old per-file rows by backup time, finds each run's source
// folders and writes them as numbered tasks with their files. Throws when
// not every old row could be converted.
void ConvertBackupRecords(const QString& fromConnectionString, const QString& toConnectionString);

// The three steps above, in order.
void ConvertOlderCatalogue(const QString& fromConnectionString, const QString& toConnectionString);

} // namespace quorvel
