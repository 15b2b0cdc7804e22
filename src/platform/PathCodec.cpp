#include "platform/PathCodec.h"

namespace quorvel {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence starting at p (at most end - p bytes), or 0.
int ValidSequenceLength(const unsigned char* p, const unsigned char* end, char32_t& code) {
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        code = b0;
        return 1;
    }
    int length = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        code = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        code = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        code = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, encoded surrogates and values past U+10FFFF are not
    // valid UTF-8; treating them as raw bytes keeps the mapping one-to-one.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

// Qt's own codecs replace invalid bytes with U+FFFD, which would lose names.
QString DecodePath(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = p + bytes.size();
    while (p < end) {
        char32_t code = 0;
        const int length = ValidSequenceLength(p, end, code);
        if (length == 0) {
            out.append(QChar(char16_t(kEscapeBase + *p)));
            ++p;
            continue;
        }
        if (code >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(code)));
            out.append(QChar(QChar::lowSurrogate(code)));
        } else {
            out.append(QChar(char16_t(code)));
        }
        p += length;
    }
    return out;
}

QByteArray EncodePath(const QString& text) {
    // At most three bytes a UTF-16 unit; written through a pointer, as
    // appending byte by byte costs a check of the room left for each.
    QByteArray out(text.size() * 3, Qt::Uninitialized);
    char* to = out.data();
    const char16_t* from = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t code = from[i];
        if (code < 0x80) {
            *to++ = char(code);
            continue;
        }
        if (QChar::isHighSurrogate(code) && i + 1 < n && QChar::isLowSurrogate(from[i + 1])) {
            code = QChar::surrogateToUcs4(char16_t(code), from[i + 1]);
            ++i;
        } else if (code >= 0xDC80 && code <= 0xDCFF) {
            *to++ = char(code - kEscapeBase); // an escaped raw byte
            continue;
        } else if (QChar::isSurrogate(code)) {
            *to++ = '?'; // a lone surrogate that names no byte
            continue;
        }
        if (code < 0x800) {
            *to++ = char(0xC0 | (code >> 6));
            *to++ = char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *to++ = char(0xE0 | (code >> 12));
            *to++ = char(0x80 | ((code >> 6) & 0x3F));
            *to++ = char(0x80 | (code & 0x3F));
        } else {
            *to++ = char(0xF0 | (code >> 18));
            *to++ = char(0x80 | ((code >> 12) & 0x3F));
            *to++ = char(0x80 | ((code >> 6) & 0x3F));
            *to++ = char(0x80 | (code & 0x3F));
        }
    }
    out.truncate(to - out.constData());
    return out;
}

} // namespace quorvel
