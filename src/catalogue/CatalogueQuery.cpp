/*
 * Runs catalogue statements written in the Jet dialect over one SQLCipher connection, which opens
 * on first use. Open prepares a SELECT, records its column names and steps to the first row.
 * First, Next and Eof then walk the rows, and the Field readers convert columns of the current
 * row. ExecSql runs a statement once. ExecBound keeps a small most-recently-used cache of prepared
 * statements. Every way of running a statement calls Close first, so at most one result is open at
 * a time.
 */
#include "catalogue/CatalogueQuery.h"

#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueTime.h"
#include "catalogue/ConnectionString.h"
#include "catalogue/JetDialect.h"
#include "catalogue/SqlCipherDatabase.h"
#include "platform/PathCodec.h"
#include "platform/ProgramFolder.h"

#include <sqlite3.h>

#include <algorithm>

namespace quorvel {

namespace {

// Texts in statements carry file names; the path codec keeps their bytes.
QByteArray StatementText(const QString& jetSql) {
    // The dialect is translated first and the result encoded after, so the translation works on
    // decoded text and the engine receives the codec's bytes.
    return EncodePath(TranslateJetSql(jetSql));
}

} // namespace

CatalogueQuery::CatalogueQuery() = default;

CatalogueQuery::CatalogueQuery(const QString& connectionString) {
    SetConnectionString(connectionString);
}

CatalogueQuery::~CatalogueQuery() = default;

// The open result and the cached statements are dropped before db_.reset(), so no statement
// outlives its connection. The next Database() call opens a connection for the new string.
void CatalogueQuery::SetConnectionString(const QString& connectionString) {
    Close();
    bound_.clear();
    db_.reset();
    connectionString_ = connectionString;
}

void CatalogueQuery::SetSql(const QString& sql) {
    Close();
    sql_ = sql;
}

// Opens the connection lazily. An empty connection string throws here, not in SetConnectionString.
// The last argument passes whether the file's path lies under the program folder.
SqlCipherDatabase& CatalogueQuery::Database() {
    if (!db_) {
        if (connectionString_.isEmpty())
            throw CatalogueError(QStringLiteral("未设置连接字符串"));
        const ResolvedConnection target = ResolveConnectionString(connectionString_);
        db_ = std::make_unique<SqlCipherDatabase>(target.path, target.password,
                                                  SqlCipherDatabase::Mode::OpenExisting,
                                                  target.path.startsWith(ProgramFolder()));
    }
    return *db_;
}

void CatalogueQuery::ExecSql() {
    Close();
    SqlStatement(Database().handle(), StatementText(sql_)).Run();
}

void CatalogueQuery::ExecBound(const QString& sql, const QVariantList& values) {
    Close();
    auto kept = std::find_if(bound_.begin(), bound_.end(),
                             [&](const BoundStatement& b) { return b.sql == sql; });
    // The cache is kept in most-recently-used order. Example: with A,B,C,D cached (A newest), a
    // new text E drops D and gives E,A,B,C. Reusing C instead rotates it to the front, giving
    // C,A,B,D.
    if (kept == bound_.end()) {
        if (bound_.size() >= kBoundStatements)
            bound_.pop_back();
        auto statement = std::make_unique<SqlStatement>(Database().handle(), StatementText(sql));
        bound_.insert(bound_.begin(), BoundStatement{sql, std::move(statement)});
    } else if (kept != bound_.begin()) {
        std::rotate(bound_.begin(), kept, kept + 1);
    }
    SqlStatement& statement = *bound_.front().statement;
    // Resetting before binding clears a previous run's state. SQLite parameter indexes are
    // 1-based, hence i + 1 below.
    statement.Reset();
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values.at(i);
        const int type = value.typeId();
        if (!value.isValid())
            statement.BindNull(i + 1);
        else if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt)
            statement.BindInteger(i + 1, value.toLongLong());
        else if (type == QMetaType::QByteArray)
            statement.BindBlob(i + 1, value.toByteArray());
        else
            statement.Bind(i + 1, EncodePath(value.toString()));
    }
    // The statement is reset on failure as well as on success, so the cached statement stays
    // usable for the next call after an exception.
    try {
        statement.Run();
    } catch (...) {
        statement.Reset();
        throw;
    }
    statement.Reset();
}

// Column names are taken right after preparing. A first Step that fails closes the query, so it is
// never left active without a valid row state.
void CatalogueQuery::Open() {
    Close();
    statement_ = std::make_unique<SqlStatement>(Database().handle(), StatementText(sql_));
    sqlite3_stmt* stmt = statement_->get();
    const int count = sqlite3_column_count(stmt);
    for (int i = 0; i < count; ++i)
        columns_.append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
    try {
        hasRow_ = statement_->Step();
    } catch (...) {
        Close();
        throw;
    }
    row_ = 0;
    active_ = true;
}

void CatalogueQuery::Close() {
    active_ = false;
    hasRow_ = false;
    statement_.reset();
    columns_.clear();
    row_ = 0;
}

// row_ 0 means the cursor has not moved, so nothing is run again. Otherwise the reset re-executes
// the statement from its start.
void CatalogueQuery::First() {
    if (!active_)
        throw CatalogueError(QStringLiteral("查询未打开"));
    if (row_ == 0)
        return;
    statement_->Reset();
    hasRow_ = statement_->Step();
    row_ = 0;
}

// At the end Next does nothing, so row_ stops at the number of rows read.
void CatalogueQuery::Next() {
    if (!active_)
        throw CatalogueError(QStringLiteral("查询未打开"));
    if (!hasRow_)
        return;
    hasRow_ = statement_->Step();
    ++row_;
}

bool CatalogueQuery::Eof() const {
    return !active_ || !hasRow_;
}

// Counts with a separate COUNT(*) statement wrapped around the same text, so the open cursor keeps
// its position. The call still requires an open result.
int CatalogueQuery::RecordCount() {
    if (!active_)
        throw CatalogueError(QStringLiteral("查询未打开"));
    SqlStatement count(Database().handle(), "SELECT COUNT(*) FROM (" + StatementText(sql_) + ")");
    return count.Step() ? sqlite3_column_int(count.get(), 0) : 0;
}

void CatalogueQuery::CheckColumn(int column) const {
    if (!active_ || !hasRow_)
        throw CatalogueError(QStringLiteral("没有当前记录"));
    if (column < 0 || column >= columns_.size())
        throw CatalogueError(QStringLiteral("列号超出范围: %1").arg(column));
}

int CatalogueQuery::TypeOf(int column) const {
    CheckColumn(column);
    return sqlite3_column_type(statement_->get(), column);
}

int CatalogueQuery::IndexOf(const QString& name) const {
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    throw CatalogueError(QStringLiteral("找不到列: %1").arg(name));
}

// TypeOf checks the row and column before stmt is used. Integers come back as decimal text, floats
// as QString::number text, and text and blobs as their raw bytes.
QByteArray CatalogueQuery::FieldAsBytes(int column) const {
    sqlite3_stmt* stmt = statement_ ? statement_->get() : nullptr;
    switch (TypeOf(column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QByteArray::number(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return QString::number(sqlite3_column_double(stmt, column)).toUtf8();
    default: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        return QByteArray(data, sqlite3_column_bytes(stmt, column));
    }
    }
}

// sqlite3_column_text converts the value in place, so the view stays valid only until the next
// Step or Reset.
QByteArrayView CatalogueQuery::FieldAsView(int column) const {
    CheckColumn(column);
    sqlite3_stmt* stmt = statement_->get();
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return data ? QByteArrayView(data, sqlite3_column_bytes(stmt, column)) : QByteArrayView();
}

qint64 CatalogueQuery::FieldAsInt64(int column) const {
    CheckColumn(column);
    return sqlite3_column_int64(statement_->get(), column);
}

bool CatalogueQuery::FieldIsNull(int column) const {
    return TypeOf(column) == SQLITE_NULL;
}

QString CatalogueQuery::FieldAsString(int column) const {
    return DecodePath(FieldAsBytes(column));
}

QString CatalogueQuery::FieldAsString(const QString& name) const {
    return FieldAsString(IndexOf(name));
}

// A float is truncated toward zero through qint64. Text is trimmed and parsed, and text that does
// not parse gives 0.
int CatalogueQuery::FieldAsInteger(int column) const {
    sqlite3_stmt* stmt = statement_ ? statement_->get() : nullptr;
    switch (TypeOf(column)) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER:
        return int(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return int(qint64(sqlite3_column_double(stmt, column)));
    default:
        return int(FieldAsString(column).trimmed().toLongLong());
    }
}

int CatalogueQuery::FieldAsInteger(const QString& name) const {
    return FieldAsInteger(IndexOf(name));
}

// NULL gives an invalid QDateTime. Text that ParseCatalogueTime rejects throws, with the text in
// the message.
QDateTime CatalogueQuery::FieldAsDateTime(int column) const {
    if (TypeOf(column) == SQLITE_NULL)
        return {};
    const QString text = FieldAsString(column);
    const QDateTime value = ParseCatalogueTime(text);
    if (!value.isValid())
        throw CatalogueError(QStringLiteral("不是日期时间: %1").arg(text));
    return value;
}

QDateTime CatalogueQuery::FieldAsDateTime(const QString& name) const {
    return FieldAsDateTime(IndexOf(name));
}

void ExecStatement(CatalogueQuery& query, const QString& sql) {
    query.Close();
    query.SetSql(sql);
    query.ExecSql();
}

} // namespace quorvel
