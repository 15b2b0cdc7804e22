#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace quorvel {

class SqlCipherDatabase;

// A short-lived query object on a catalogue: bind a connection string, set a
// statement in the catalogue's dialect, execute or open it, walk the rows.
// Every failure throws CatalogueError with the engine's message.
class CatalogueQuery {
public:
    CatalogueQuery();
    explicit CatalogueQuery(const QString& connectionString);
    ~CatalogueQuery();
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
    void Open();    // a SELECT
    void Close();
    bool Active() const { return active_; }

    void First();
    void Next();
    bool Eof() const;
    int RecordCount() const;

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
    QStringList FieldNames() const { return columns_; }

    // Release: unbind the connection string; the object is then destroyed
    // by its owner.
    void Release() { SetConnectionString(QString()); }

private:
    struct Cell {
        int type = 5; // SQLITE_NULL
        qint64 integer = 0;
        double real = 0;
        QString text;
    };
    SqlCipherDatabase& Database();
    const Cell& At(int column) const;
    int IndexOf(const QString& name) const;

    QString connectionString_;
    QString sql_;
    std::unique_ptr<SqlCipherDatabase> db_;
    QStringList columns_;
    std::vector<std::vector<Cell>> rows_;
    std::size_t row_ = 0;
    bool active_ = false;
};

} // namespace quorvel
