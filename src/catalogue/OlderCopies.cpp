/*
 * Keeps the OlderCopy table, a set of BackupLog IDs, in step with the log. MarkOlderCopies and
 * UnmarkOlderCopies add and remove IDs in batches of statements, and SkipOlderCopies hands readers
 * a join and a condition that leave the marked rows out. MarkOlderCopies expects the table to
 * exist, while the other two do nothing where it is missing.
 */
#include "catalogue/OlderCopies.h"

#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/HeldCopies.h"

namespace quorvel {

using namespace Qt::StringLiterals;

namespace {

// IDs are written as literals, at most this many per statement: 1200 IDs make three statements of
// 500, 500 and 200.
constexpr qsizetype kIdsPerStatement = 500;

bool HasOlderCopyTable(CatalogueQuery& query) {
    return HasTable(query, QStringLiteral("OlderCopy"));
}

} // namespace

void MarkOlderCopies(CatalogueQuery& query, const QList<qint64>& ids) {
    for (qsizetype first = 0; first < ids.size(); first += kIdsPerStatement) {
        QStringList values;
        for (qint64 id : ids.mid(first, kIdsPerStatement))
            values.append(u"("_s + QString::number(id) + u")"_s);
        // OR IGNORE lets an ID that is already marked pass without error, and it stays in the
        // table once.
        ExecStatement(query, u"INSERT OR IGNORE INTO OlderCopy(BackupID) VALUES "_s +
                                 values.join(QLatin1Char(',')));
    }
}

void UnmarkOlderCopies(CatalogueQuery& query, const QList<qint64>& ids) {
    if (ids.isEmpty() || !HasOlderCopyTable(query))
        return;
    for (qsizetype first = 0; first < ids.size(); first += kIdsPerStatement)
        ExecStatement(query, u"DELETE FROM OlderCopy WHERE BackupID IN ("_s +
                                 IdList(ids.mid(first, kIdsPerStatement)) + u")"_s);
}

OlderCopySkip SkipOlderCopies(CatalogueQuery& query) {
    if (!HasOlderCopyTable(query))
        return {};
    // The left join gives unmarked rows a NULL BackupID, so this condition keeps only those rows.
    return {QStringLiteral(" LEFT JOIN OlderCopy ON OlderCopy.BackupID = BackupLog.ID"),
            QStringLiteral("OlderCopy.BackupID IS NULL")};
}

} // namespace quorvel
