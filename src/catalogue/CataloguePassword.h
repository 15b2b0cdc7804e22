#pragma once

#include <QString>

namespace quorvel {

inline constexpr char kDefaultCataloguePassword[] = "pelusdra";
inline constexpr char kConfigFileName[] = "QuorvelBackup.conf";
inline constexpr char kPasswordVariable[] = "QUORVEL_CATALOGUE_PASSWORD";
inline constexpr char kPasswordKey[] = "CataloguePassword";

// The catalogue password of this installation: QUORVEL_CATALOGUE_PASSWORD
// when set, else CataloguePassword of QuorvelBackup.conf in the program
// folder, else the default. The value is taken byte for byte (bytes that are
// not UTF-8 are kept through the path codec); a value that is set is never
// replaced by the default. Throws CataloguePasswordError when the setting
// cannot be used (empty, repeated, misspelt key, unreadable file). Never log
// or show it.
QString CataloguePassword();

// The key bytes handed to the database engine for a password.
QByteArray CatalogueKeyBytes(const QString& password);

} // namespace quorvel
