#pragma once

#include <QString>

namespace quorvel {

inline constexpr char kDefaultCataloguePassword[] = "pelusdra";
inline constexpr char kConfigFileName[] = "QuorvelBackup.conf";

// The catalogue password of this installation: QUORVEL_CATALOGUE_PASSWORD
// when set, else CataloguePassword of QuorvelBackup.conf in the program
// folder, else the default. Never log or show it.
QString CataloguePassword();

} // namespace quorvel
