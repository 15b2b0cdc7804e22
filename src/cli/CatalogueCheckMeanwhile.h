#pragma once

#include <future>

namespace quorvel {

// The catalogue's quick check (as RefuseDamagedCatalogue) on a thread of its
// own while a command reads the catalogue: both read every page, and on two
// processors the check then costs the command nothing. Refuse() waits for the
// check and throws as RefuseDamagedCatalogue does; what was read meanwhile
// must then be dropped unused. Destroyed without Refuse(), it waits too.
class CatalogueCheckMeanwhile {
public:
    CatalogueCheckMeanwhile();
    CatalogueCheckMeanwhile(const CatalogueCheckMeanwhile&) = delete;
    CatalogueCheckMeanwhile& operator=(const CatalogueCheckMeanwhile&) = delete;

    void Refuse();

private:
    std::future<bool> sound_;
};

} // namespace quorvel
