#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace quorvel {

class SqlCipherDatabase;

// A connection used by the schema tests: open (failures swallowed), list the
// user tables and a table's columns in order, close.
class CatalogueConnection {
public:
    CatalogueConnection();
    ~CatalogueConnection();
    CatalogueConnection(const CatalogueConnection&) = delete;
    CatalogueConnection& operator=(const CatalogueConnection&) = delete;

    void Open(const QString& connectionString) noexcept;
    bool Connected() const { return db_ != nullptr; }
    void Close();

    QStringList TableNames() const;                      // sorted by name; throws
    QStringList ColumnNames(const QString& table) const; // in column order; throws

private:
    std::unique_ptr<SqlCipherDatabase> db_;
};

} // namespace quorvel
