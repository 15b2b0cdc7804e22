#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace quorvel {

class CatalogueQuery;

// OlderCopy names BackupLog rows that have a later row of the same path on
// the same disk: the readers that want only the newest row of each path
// skip them instead of reading every version. A row missing from it is only
// read in vain; a row is named only in the transaction that writes its
// later row, and loses its mark when it is deleted or becomes the newest.

// Marks the rows of ids as older copies, within the caller's transaction.
// Raises on a failed statement.
void MarkOlderCopies(CatalogueQuery& query, const QList<qint64>& ids);

// Forgets the marks of ids (rows deleted, or newest again), within the
// caller's transaction; nothing where the table is missing.
void UnmarkOlderCopies(CatalogueQuery& query, const QList<qint64>& ids);

// What a reader of BackupLog adds to its FROM clause, and to its WHERE
// clause (with AND), to skip the marked rows; both empty where the table is
// missing.
struct OlderCopySkip {
    QString join;
    QString condition;
};
OlderCopySkip SkipOlderCopies(CatalogueQuery& query);

} // namespace quorvel
