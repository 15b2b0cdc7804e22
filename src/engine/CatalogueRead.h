#pragma once

#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueQuery.h"
#include "platform/LogFiles.h"

#include <optional>
#include <type_traits>

namespace quorvel {

// Unbinds a query from its catalogue when it goes out of scope, however the
// reading ends.
class QueryRelease {
public:
    explicit QueryRelease(CatalogueQuery& query) : query_(query) {}
    ~QueryRelease() { query_.Release(); }
    QueryRelease(const QueryRelease&) = delete;
    QueryRelease& operator=(const QueryRelease&) = delete;

private:
    CatalogueQuery& query_;
};

// What read answers from the catalogue; nothing when the catalogue cannot be
// read, the statement that failed in the debug log.
template <typename Read>
auto ReadCatalogue(CatalogueQuery& query, Read&& read)
    -> std::optional<std::invoke_result_t<Read&>> {
    try {
        return read();
    } catch (const CatalogueError&) {
        WriteDebugLog(query.Sql());
        return std::nullopt;
    }
}

} // namespace quorvel
