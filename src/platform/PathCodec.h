#pragma once

#include <QByteArray>
#include <QString>

// File names on Linux are bytes. Every conversion between a QString and a
// path's bytes goes through these two functions: valid UTF-8 decodes as
// usual, each byte of an invalid sequence becomes the lone surrogate
// U+DC80 + byte and encodes back to that byte, so any name round-trips.
namespace quorvel {

QString DecodePath(const QByteArray& bytes);
QByteArray EncodePath(const QString& text);

} // namespace quorvel
