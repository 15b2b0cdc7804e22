#include "catalogue/HeldCopies.h"

#include "catalogue/CatalogueQuery.h"

#include <QStringList>

namespace quorvel {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kIdsPerStatement = 500;

void Exec(CatalogueQuery& query, const QString& sql) {
    query.Close();
    query.SetSql(sql);
    query.ExecSql();
}

bool HasTable(CatalogueQuery& query, const QString& name) {
    query.Close();
    query.SetSql(u"SELECT name FROM sqlite_master WHERE type='table' AND name='"_s + name + u"'"_s);
    query.Open();
    const bool found = !query.Eof();
    query.Close();
    return found;
}

// CopyDetail's columns other than its key, as they are now.
QStringList DetailColumns(CatalogueQuery& query) {
    QStringList columns;
    if (!HasTable(query, QStringLiteral("CopyDetail")))
        return columns;
    query.SetSql(QStringLiteral("PRAGMA table_info(CopyDetail)"));
    query.Open();
    for (; !query.Eof(); query.Next()) {
        const QString name = query.FieldAsString(1);
        if (name != u"BackupID"_s)
            columns.append(name);
    }
    query.Close();
    return columns;
}

// Runs statement (holding %1 for an ID list) over ids in slices.
template <typename Fn> void ForSlices(const QList<qint64>& ids, Fn fn) {
    for (qsizetype first = 0; first < ids.size(); first += kIdsPerStatement)
        fn(IdList(ids.mid(first, kIdsPerStatement)));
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
    const QStringList columns = DetailColumns(query);
    QString names;
    QString values = u"NULL"_s;
    if (!columns.isEmpty()) {
        QStringList bracketed;
        QStringList quoted;
        for (const QString& column : columns) {
            bracketed.append(u"["_s + column + u"]"_s);
            quoted.append(u"quote(CopyDetail.["_s + column + u"])"_s);
        }
        names = bracketed.join(QLatin1Char(','));
        // Each value as the SQL literal that gives it back exactly.
        values = quoted.join(u"||','||"_s);
    }
    ForSlices(ids, [&](const QString& list) {
        Exec(query,
             u"INSERT INTO HeldCopy(ID,TaskNumber,FileName,RelativePath,FileSize,FileTime,"
             u"DetailColumns,DetailValues) SELECT BackupLog.ID,BackupLog.TaskNumber,"
             u"BackupLog.FileName,BackupLog.RelativePath,BackupLog.FileSize,BackupLog.FileTime,"_s +
                 (columns.isEmpty()
                      ? u"NULL,NULL FROM BackupLog"_s
                      : u"CASE WHEN CopyDetail.BackupID IS NULL THEN NULL ELSE '"_s + names +
                            u"' END,CASE WHEN CopyDetail.BackupID IS NULL THEN NULL ELSE "_s +
                            values +
                            u" END FROM BackupLog LEFT JOIN CopyDetail ON "
                            u"CopyDetail.BackupID=BackupLog.ID"_s) +
                 u" WHERE BackupLog.ID IN ("_s + list + u")"_s);
        if (!columns.isEmpty())
            Exec(query, u"DELETE FROM CopyDetail WHERE BackupID IN ("_s + list + u")"_s);
        Exec(query, u"DELETE FROM BackupLog WHERE ID IN ("_s + list + u")"_s);
    });
}

void PutBackRows(CatalogueQuery& query, const QList<qint64>& ids) {
    if (ids.isEmpty())
        return;
    ForSlices(ids, [&](const QString& list) {
        Exec(query, u"INSERT INTO BackupLog(ID,TaskNumber,FileName,RelativePath,FileSize,"
                    u"FileTime) SELECT ID,TaskNumber,FileName,RelativePath,FileSize,FileTime "
                    u"FROM HeldCopy WHERE ID IN ("_s +
                        list + u")"_s);
        // The detail literals came from quote(): they go back as they were.
        QList<QPair<qint64, QPair<QString, QString>>> details;
        query.SetSql(u"SELECT ID,DetailColumns,DetailValues FROM HeldCopy WHERE ID IN ("_s + list +
                     u") AND DetailColumns IS NOT NULL"_s);
        query.Open();
        for (; !query.Eof(); query.Next())
            details.append(
                {query.FieldAsInt64(0), {query.FieldAsString(1), query.FieldAsString(2)}});
        query.Close();
        for (const auto& [id, detail] : std::as_const(details))
            Exec(query, u"INSERT INTO CopyDetail(BackupID,"_s + detail.first + u") VALUES("_s +
                            QString::number(id) + u","_s + detail.second + u")"_s);
        Exec(query, u"DELETE FROM HeldCopy WHERE ID IN ("_s + list + u")"_s);
    });
}

void DropHeldRows(CatalogueQuery& query, const QList<qint64>& ids) {
    ForSlices(ids, [&](const QString& list) {
        Exec(query, u"DELETE FROM HeldCopy WHERE ID IN ("_s + list + u")"_s);
    });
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
