#pragma once

#include "catalogue/CatalogueError.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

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
    // Why the last Open failed when the file could not be read at all (an
    // I/O error, no permission, …): nothing then is known of its contents.
    const std::optional<CatalogueIoError>& AccessFailure() const { return accessFailure_; }
    void Close();

    QStringList TableNames() const;                      // sorted by name; throws
    QStringList ColumnNames(const QString& table) const; // in column order; throws

private:
    std::unique_ptr<SqlCipherDatabase> db_;
    std::optional<CatalogueIoError> accessFailure_;
};

} // namespace quorvel
