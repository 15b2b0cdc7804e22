/*
 * Starts the quick check at construction, on a thread of its own through std::async, with the
 * catalogue path fixed then; Refuse passes the result to RefuseDamagedCatalogue.
 */
#include "cli/CatalogueCheckMeanwhile.h"

#include "catalogue/CatalogueCheck.h"
#include "catalogue/CatalogueStore.h"
#include "cli/CatalogueAccess.h"

namespace quorvel {

CatalogueCheckMeanwhile::CatalogueCheckMeanwhile()
    : sound_(std::async(std::launch::async,
                        [path = CatalogueFilePath()] { return PassesQuickCheck(path); })) {}

void CatalogueCheckMeanwhile::Refuse() {
    // std::future::get may be called only once, so Refuse must not be called twice.
    RefuseDamagedCatalogue([this] { return sound_.get(); });
}

} // namespace quorvel
