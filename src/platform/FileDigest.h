#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

namespace quorvel {

// The ContentDigest of the whole regular file at path, read through the
// system's cache (a final link is not followed).
Result<QByteArray> DigestOfFile(const QString& path);

} // namespace quorvel
