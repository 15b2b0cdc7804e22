/*
 * Opens a catalogue file for the schema tests and answers which user tables it has and which
 * columns each table has. Open resolves the connection string into a path and password and opens
 * the existing file as a SqlCipherDatabase. On failure Open leaves the connection closed, and it
 * records the error only when it was an I/O error. TableNames and ColumnNames throw while nothing
 * is open. Both step one statement through ColumnOfRows, which collects a single text column from
 * every row it returns.
 */
#include "catalogue/CatalogueConnection.h"

#include "catalogue/CatalogueError.h"
#include "catalogue/ConnectionString.h"
#include "catalogue/SqlCipherDatabase.h"

#include <sqlite3.h>

namespace quorvel {

namespace {

// Steps the statement until it yields no more rows and reads the given column of each row as UTF-8
// text.
QStringList ColumnOfRows(sqlite3* db, const QByteArray& sql, int column) {
    SqlStatement statement(db, sql);
    QStringList values;
    while (statement.Step())
        values.append(QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), column))));
    return values;
}

} // namespace

CatalogueConnection::CatalogueConnection() = default;
CatalogueConnection::~CatalogueConnection() = default;

void CatalogueConnection::Open(const QString& connectionString) noexcept {
    // Cleared first, so that AccessFailure speaks only of this Open and not of an earlier one.
    accessFailure_.reset();
    try {
        const ResolvedConnection target = ResolveConnectionString(connectionString);
        db_ = std::make_unique<SqlCipherDatabase>(target.path, target.password,
                                                  SqlCipherDatabase::Mode::OpenExisting);
    } catch (const CatalogueIoError& error) {
        db_.reset();
        accessFailure_ = error;
    } catch (...) {
        db_.reset();
    }
}

void CatalogueConnection::Close() {
    db_.reset();
}

QStringList CatalogueConnection::TableNames() const {
    if (!db_)
        throw CatalogueError(QStringLiteral("连接未打开"));
    // The ESCAPE makes the underscore literal rather than a one-character wildcard, so only names
    // beginning "sqlite_" (the engine's own tables) are left out.
    return ColumnOfRows(db_->handle(),
                        "SELECT name FROM sqlite_master WHERE type='table' AND name NOT "
                        "LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name",
                        0);
}

QStringList CatalogueConnection::ColumnNames(const QString& table) const {
    if (!db_)
        throw CatalogueError(QStringLiteral("连接未打开"));
    // Doubling each double quote keeps a table name that contains quotes inside one quoted
    // identifier; column 1 of table_info is the column name, and rows come in column order.
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return ColumnOfRows(db_->handle(), "PRAGMA table_info(\"" + quoted.toUtf8() + "\")", 1);
}

} // namespace quorvel
