/*
 * Derives SQLCipher raw keys from a password and the file salt with PBKDF2 and remembers them in a
 * process-wide map under a digest slot, guarded by one mutex. RawKey answers from the map when it
 * can, otherwise derives the key, stores its text form and returns it. Forget stores an empty
 * value in the slot, so every later RawKey for that pair returns empty without deriving again.
 */
#include "catalogue/CatalogueKeyCache.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>

#include <openssl/evp.h>

namespace quorvel::CatalogueKeyCache {

namespace {

// SQLCipher 3's key derivation: PBKDF2-HMAC-SHA1, 64,000 rounds, 32 bytes.
constexpr int kRounds = 64000;
constexpr int kKeyBytes = 32;

QMutex mutex;

QHash<QByteArray, QByteArray>& Keys() {
    static QHash<QByteArray, QByteArray> keys;
    return keys;
}

// Neither the password nor the key is kept as the lookup: a digest of both inputs.
QByteArray Slot(const QByteArray& password, const QByteArray& salt) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(password);
    return hash.result();
}

} // namespace

QByteArray RawKey(const QByteArray& password, const QByteArray& salt) {
    const QByteArray slot = Slot(password, salt);
    {
        // The lock covers only the lookup, so the slow derivation below does not block other
        // threads; two threads may derive the same key, and the later insert stores the same text
        // again.
        const QMutexLocker lock(&mutex);
        const auto found = Keys().constFind(slot);
        if (found != Keys().constEnd())
            return found.value();
    }
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()),
                               reinterpret_cast<const unsigned char*>(salt.constData()),
                               int(salt.size()), kRounds, kKeyBytes,
                               reinterpret_cast<unsigned char*>(key.data())) != 1)
        return {};
    // 32 key bytes become 64 upper-case hex digits inside x'…', 67 characters in all.
    const QByteArray text = "x'" + key.toHex().toUpper() + "'";
    // Only the text form is kept; the raw bytes are zeroed before the buffer goes.
    key.fill('\0');
    const QMutexLocker lock(&mutex);
    Keys().insert(slot, text);
    return text;
}

void Forget(const QByteArray& password, const QByteArray& salt) {
    const QMutexLocker lock(&mutex);
    // An empty value, not a removal: RawKey finds it and returns empty, so the caller falls back
    // to the password.
    Keys().insert(Slot(password, salt), QByteArray());
}

} // namespace quorvel::CatalogueKeyCache
