#include "catalogue/CatalogueQuery.h"

#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueTime.h"
#include "catalogue/ConnectionString.h"
#include "catalogue/JetDialect.h"
#include "catalogue/SqlCipherDatabase.h"
#include "platform/PathCodec.h"
#include "platform/ProgramFolder.h"

#include <sqlite3.h>

namespace quorvel {

namespace {

// Texts in statements carry file names; the path codec keeps their bytes.
QByteArray StatementText(const QString& jetSql) {
    return EncodePath(TranslateJetSql(jetSql));
}

} // namespace

CatalogueQuery::CatalogueQuery() = default;

CatalogueQuery::CatalogueQuery(const QString& connectionString) {
    SetConnectionString(connectionString);
}

CatalogueQuery::~CatalogueQuery() = default;

void CatalogueQuery::SetConnectionString(const QString& connectionString) {
    Close();
    db_.reset();
    connectionString_ = connectionString;
}

void CatalogueQuery::SetSql(const QString& sql) {
    Close();
    sql_ = sql;
}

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

void CatalogueQuery::Open() {
    Close();
    SqlStatement statement(Database().handle(), StatementText(sql_));
    sqlite3_stmt* stmt = statement.get();
    const int count = sqlite3_column_count(stmt);
    QStringList columns;
    for (int i = 0; i < count; ++i)
        columns.append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
    std::vector<std::vector<Cell>> rows;
    while (statement.Step()) {
        std::vector<Cell> row(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            Cell& cell = row[std::size_t(i)];
            cell.type = sqlite3_column_type(stmt, i);
            switch (cell.type) {
            case SQLITE_INTEGER:
                cell.integer = sqlite3_column_int64(stmt, i);
                cell.text = QString::number(cell.integer);
                break;
            case SQLITE_FLOAT:
                cell.real = sqlite3_column_double(stmt, i);
                cell.integer = qint64(cell.real);
                cell.text = QString::number(cell.real);
                break;
            case SQLITE_NULL:
                break;
            default: {
                const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
                cell.text = DecodePath(QByteArray(data, sqlite3_column_bytes(stmt, i)));
                cell.integer = cell.text.trimmed().toLongLong();
                break;
            }
            }
        }
        rows.push_back(std::move(row));
    }
    columns_ = columns;
    rows_ = std::move(rows);
    row_ = 0;
    active_ = true;
}

void CatalogueQuery::Close() {
    active_ = false;
    columns_.clear();
    rows_.clear();
    row_ = 0;
}

void CatalogueQuery::First() {
    if (!active_)
        throw CatalogueError(QStringLiteral("查询未打开"));
    row_ = 0;
}

void CatalogueQuery::Next() {
    if (!active_)
        throw CatalogueError(QStringLiteral("查询未打开"));
    if (row_ < rows_.size())
        ++row_;
}

bool CatalogueQuery::Eof() const {
    return !active_ || row_ >= rows_.size();
}

int CatalogueQuery::RecordCount() const {
    if (!active_)
        throw CatalogueError(QStringLiteral("查询未打开"));
    return int(rows_.size());
}

const CatalogueQuery::Cell& CatalogueQuery::At(int column) const {
    if (!active_ || row_ >= rows_.size())
        throw CatalogueError(QStringLiteral("没有当前记录"));
    if (column < 0 || column >= columns_.size())
        throw CatalogueError(QStringLiteral("列号超出范围: %1").arg(column));
    return rows_[row_][std::size_t(column)];
}

int CatalogueQuery::IndexOf(const QString& name) const {
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    throw CatalogueError(QStringLiteral("找不到列: %1").arg(name));
}

QString CatalogueQuery::FieldAsString(int column) const {
    return At(column).text;
}

QString CatalogueQuery::FieldAsString(const QString& name) const {
    return FieldAsString(IndexOf(name));
}

int CatalogueQuery::FieldAsInteger(int column) const {
    return int(At(column).integer);
}

int CatalogueQuery::FieldAsInteger(const QString& name) const {
    return FieldAsInteger(IndexOf(name));
}

QDateTime CatalogueQuery::FieldAsDateTime(int column) const {
    const Cell& cell = At(column);
    if (cell.type == SQLITE_NULL)
        return {};
    const QDateTime value = ParseCatalogueTime(cell.text);
    if (!value.isValid())
        throw CatalogueError(QStringLiteral("不是日期时间: %1").arg(cell.text));
    return value;
}

QDateTime CatalogueQuery::FieldAsDateTime(const QString& name) const {
    return FieldAsDateTime(IndexOf(name));
}

} // namespace quorvel
