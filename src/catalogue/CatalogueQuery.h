#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

namespace quorvel {

class SqlCipherDatabase;
class SqlStatement;

// A short-lived query object on a catalogue: bind a connection string, set a
// statement in the catalogue's dialect, execute or open it, walk the rows.
// An open result is read one row at a time as the caller moves on, so a
// result of a million rows is never held in memory at once. Every failure
// throws CatalogueError with the engine's message.
class CatalogueQuery {
public:
    CatalogueQuery();
    explicit CatalogueQuery(const QString& connectionString);
    ~CatalogueQuery(); // closes the result and the connection
    CatalogueQuery(const CatalogueQuery&) = delete;
    CatalogueQuery& operator=(const CatalogueQuery&) = delete;

    // Binds the query to a catalogue; the empty text unbinds it and closes
    // its connection (the connection itself opens on first use).
    void SetConnectionString(const QString& connectionString);
    QString ConnectionString() const { return connectionString_; }

    // Replaces the statement text; an open result is closed first.
    void SetSql(const QString& sql);
    QString Sql() const { return sql_; }

    void ExecSql(); // a statement that returns no rows
    // A statement with ? placeholders run with values bound in order: a
    // whole number binds as an integer, a QByteArray as a blob, an invalid
    // QVariant as NULL, anything else as its text. It is
    // prepared once for its text and kept for the next calls on the same
    // connection (the last few texts, so that statements taking turns row by
    // row are not prepared again for every row); Sql() is not changed.
    void ExecBound(const QString& sql, const QVariantList& values);
    void Open(); // a SELECT
    void Close();
    bool Active() const { return active_; }

    // To the first row (reading the result again when it has moved on).
    void First();
    void Next();
    bool Eof() const;
    // The number of rows of the open result (counted by the engine).
    int RecordCount();

    // Columns of the current row, by 0-based position or by name. NULL reads
    // as the empty text, as 0 and as an invalid date-time. A date-time is the
    // stored wall-clock time, read without any time zone (ParseCatalogueTime
    // in catalogue/CatalogueTime.h: a QDateTime in Qt::UTC carrying the
    // stored fields).
    QString FieldAsString(int column) const;
    QString FieldAsString(const QString& name) const;
    int FieldAsInteger(int column) const;
    int FieldAsInteger(const QString& name) const;
    QDateTime FieldAsDateTime(int column) const;
    QDateTime FieldAsDateTime(const QString& name) const;
    // A text column's own bytes (the path codec's form of the text).
    QByteArray FieldAsBytes(int column) const;
    bool FieldIsNull(int column) const;
    // The same bytes without a copy, valid until the query moves on (a
    // whole number reads as its decimal text, NULL as empty).
    QByteArrayView FieldAsView(int column) const;
    qint64 FieldAsInt64(int column) const;
    QStringList FieldNames() const { return columns_; }

    // Release: unbind the connection string and close the connection now.
    // Going out of scope does the same, so a query that ends with its
    // function, by a return or an exception, needs no call.
    void Release() { SetConnectionString(QString()); }

private:
    SqlCipherDatabase& Database();
    void CheckColumn(int column) const;
    int IndexOf(const QString& name) const;
    int TypeOf(int column) const;

    QString connectionString_;
    QString sql_;
    std::unique_ptr<SqlCipherDatabase> db_;
    std::unique_ptr<SqlStatement> statement_;
    struct BoundStatement {
        QString sql;
        std::unique_ptr<SqlStatement> statement;
    };
    static constexpr std::size_t kBoundStatements = 4;
    // Most recently used first; they go before the connection does.
    std::vector<BoundStatement> bound_;
    QStringList columns_;
    qint64 row_ = 0;
    bool hasRow_ = false;
    bool active_ = false;
};

// Closes what query has open and runs sql, a statement that returns no
// rows, on it.
void ExecStatement(CatalogueQuery& query, const QString& sql);

} // namespace quorvel
