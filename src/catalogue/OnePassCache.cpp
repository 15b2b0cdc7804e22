#include "catalogue/OnePassCache.h"

#include "catalogue/CatalogueQuery.h"

namespace quorvel {

OnePassCache::OnePassCache(CatalogueQuery& query) : query_(query) {
    query_.Close();
    query_.SetSql(QStringLiteral("PRAGMA cache_size"));
    query_.Open();
    own_ = query_.Eof() ? 0 : query_.FieldAsInt64(0);
    query_.Close();
    ExecStatement(query_, QStringLiteral("PRAGMA cache_size = -%1").arg(kKibibytes));
}

OnePassCache::~OnePassCache() {
    try {
        if (own_ != 0)
            ExecStatement(query_, QStringLiteral("PRAGMA cache_size = %1").arg(own_));
    } catch (...) {
        // A connection that cannot be told any more stays small: only slower.
    }
}

} // namespace quorvel
