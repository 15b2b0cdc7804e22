#include "catalogue/HeldCopies.h"

#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/OlderCopies.h"

#include <QStringList>

namespace quorvel {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kIdsPerStatement = 500;

// The columns a CopyDetail row moves with: our own names of the table's
// columns that both CopyDetail and HeldCopyDetail have now, bracketed.
QString DetailColumns(CatalogueQuery& query) {
    const QStringList ours = AddedCatalogueLayout().value(QStringLiteral("CopyDetail"));
    const QStringList detail = TableColumns(query, QStringLiteral("CopyDetail"));
    const QStringList held = TableColumns(query, QStringLiteral("HeldCopyDetail"));
    QStringList columns;
    for (const QString& column : ours)
        if (detail.contains(column) && held.contains(column))
            columns.append(u"["_s + column + u"]"_s);
    return columns.join(QLatin1Char(','));
}

// Runs fn with each slice of ids as a list for IN (…).
template <typename Fn> void ForSlices(const QList<qint64>& ids, Fn fn) {
    for (qsizetype first = 0; first < ids.size(); first += kIdsPerStatement)
        fn(IdList(ids.mid(first, kIdsPerStatement)));
}

// Forgets the held rows of ids in HeldCopy and HeldCopyDetail.
void ReleaseHeldRows(CatalogueQuery& query, const QList<qint64>& ids) {
    const bool details = HasTable(query, QStringLiteral("HeldCopyDetail"));
    ForSlices(ids, [&](const QString& list) {
        ExecStatement(query, u"DELETE FROM HeldCopy WHERE ID IN ("_s + list + u")"_s);
        if (details)
            ExecStatement(query,
                          u"DELETE FROM HeldCopyDetail WHERE BackupID IN ("_s + list + u")"_s);
    });
}

} // namespace

QString IdList(const QList<qint64>& ids) {
    QStringList texts;
    texts.reserve(ids.size());
    for (qint64 id : ids)
        texts.append(QString::number(id));
    return texts.join(QLatin1Char(','));
}

void HoldRows(CatalogueQuery& query, const QList<qint64>& ids) {
    if (ids.isEmpty())
        return;
    // Their CopyDetail rows stay where they are: read only beside a BackupLog
    // row, they describe nothing while it is held, and an AUTOINCREMENT ID is
    // never given to another row. Moving them too dirtied as many pages again,
    // twice.
    ForSlices(ids, [&](const QString& list) {
        ExecStatement(query, u"INSERT INTO HeldCopy(ID,TaskNumber,FileName,RelativePath,FileSize,"
                             u"FileTime) SELECT ID,TaskNumber,FileName,RelativePath,FileSize,"
                             u"FileTime FROM BackupLog WHERE ID IN ("_s +
                                 list + u")"_s);
        ExecStatement(query, u"DELETE FROM BackupLog WHERE ID IN ("_s + list + u")"_s);
    });
}

void ForgetRows(CatalogueQuery& query, const QList<qint64>& ids) {
    if (ids.isEmpty())
        return;
    // A row's detail goes with it: an ID may be given again to a new row.
    const bool detail = HasTable(query, QStringLiteral("CopyDetail"));
    const bool older = HasTable(query, QStringLiteral("OlderCopy"));
    ForSlices(ids, [&](const QString& list) {
        if (detail)
            ExecStatement(query, u"DELETE FROM CopyDetail WHERE BackupID IN ("_s + list + u")"_s);
        if (older)
            ExecStatement(query, u"DELETE FROM OlderCopy WHERE BackupID IN ("_s + list + u")"_s);
        ExecStatement(query, u"DELETE FROM BackupLog WHERE ID IN ("_s + list + u")"_s);
    });
}

void PutBackRows(CatalogueQuery& query, const QList<qint64>& ids) {
    if (ids.isEmpty())
        return;
    const QString columns = DetailColumns(query);
    ForSlices(ids, [&](const QString& list) {
        ExecStatement(query, u"INSERT INTO BackupLog(ID,TaskNumber,FileName,RelativePath,FileSize,"
                             u"FileTime) SELECT ID,TaskNumber,FileName,RelativePath,FileSize,"
                             u"FileTime FROM HeldCopy WHERE ID IN ("_s +
                                 list + u")"_s);
        // Rows held by an earlier version of the program took their detail
        // along.
        if (!columns.isEmpty())
            ExecStatement(query, u"INSERT OR REPLACE INTO CopyDetail("_s + columns +
                                     u") SELECT "_s + columns +
                                     u" FROM HeldCopyDetail WHERE BackupID IN ("_s + list + u")"_s);
    });
    UnmarkOlderCopies(query, ids);
    ReleaseHeldRows(query, ids);
}

void DropHeldRows(CatalogueQuery& query, const QList<qint64>& ids) {
    if (ids.isEmpty())
        return;
    UnmarkOlderCopies(query, ids);
    const bool detail = HasTable(query, QStringLiteral("CopyDetail"));
    ForSlices(ids, [&](const QString& list) {
        if (detail)
            ExecStatement(query, u"DELETE FROM CopyDetail WHERE BackupID IN ("_s + list + u")"_s);
    });
    ReleaseHeldRows(query, ids);
}

QList<HeldRow> ReadHeldRows(CatalogueQuery& query) {
    QList<HeldRow> rows;
    if (!HasTable(query, QStringLiteral("HeldCopy")))
        return rows;
    query.SetSql(QStringLiteral("SELECT ID,TaskNumber,FileName,RelativePath,FileSize,FileTime "
                                "FROM HeldCopy ORDER BY ID"));
    query.Open();
    for (; !query.Eof(); query.Next())
        rows.append({query.FieldAsInt64(0), query.FieldAsInt64(1), query.FieldAsString(2),
                     query.FieldAsString(3), query.FieldAsString(4), query.FieldAsString(5)});
    query.Close();
    return rows;
}

} // namespace quorvel
