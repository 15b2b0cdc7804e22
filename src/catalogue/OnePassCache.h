#pragma once

#include <QtGlobal>

namespace quorvel {

class CatalogueQuery;

// While it lives, the query's connection caches only a few pages: a read
// that passes over every page once gains nothing from keeping them, and each
// page cached for the first time costs a page fault of its own. The
// connection's own cache size comes back after.
class OnePassCache {
public:
    // Throws CatalogueError when the connection cannot be told.
    explicit OnePassCache(CatalogueQuery& query);
    ~OnePassCache();
    OnePassCache(const OnePassCache&) = delete;
    OnePassCache& operator=(const OnePassCache&) = delete;

    static constexpr int kKibibytes = 2048;

private:
    CatalogueQuery& query_;
    qint64 own_ = 0; // PRAGMA cache_size's answer: pages, or -KiB
};

} // namespace quorvel
