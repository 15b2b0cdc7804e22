#pragma once

#include <QByteArray>

namespace quorvel {

// SQLCipher stretches a password into the catalogue's key with tens of
// thousands of PBKDF2 rounds at every connection; a run opens several. The
// key is derived here once per password and catalogue salt (the first bytes
// of the file) and handed to SQLCipher as a raw key afterwards, which opens
// the same file in the same format. Kept in this process's memory only.
namespace CatalogueKeyCache {

inline constexpr int kSaltBytes = 16;

// SQLCipher's raw key text ("x'…'") for password and salt; empty when it
// could not be made or did not open such a file before.
QByteArray RawKey(const QByteArray& password, const QByteArray& salt);
// The key derived for password and salt did not open the file (one made
// with other settings, or a wrong password): the password is used from now on.
void Forget(const QByteArray& password, const QByteArray& salt);

} // namespace CatalogueKeyCache

} // namespace quorvel
