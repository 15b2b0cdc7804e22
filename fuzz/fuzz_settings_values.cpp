// The decoders of stored setting values: the bytes encoding gives back what
// it encoded (or its first bytes), and a text it accepts is Base64 by the low
// eight bits of its characters (as stored values were always read) and
// decodes as a strict Base64 decoder does; the key check accepts exactly a
// braced GUID.
#include "FuzzInput.h"

#include "config/SettingsStore.h"

#include <QUuid>

using namespace quorvel;

namespace {

bool IsBase64Character(QChar c) {
    const char16_t u = c.unicode() & 0xFF;
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
           u == u'+' || u == u'/' || u == u'=';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    const int count = input.TakeByte() % 40;
    const QByteArray rest = input.Rest();

    // Any bytes encode and decode back, in full or their first count bytes.
    QByteArray buffer;
    const QString encoded = EncodeSettingBytes(rest);
    FUZZ_CHECK(DecodeSettingBytes(encoded, buffer, int(rest.size())) && buffer == rest);
    const bool prefixFits = count <= rest.size();
    FUZZ_CHECK(DecodeSettingBytes(encoded, buffer, count) == prefixFits);
    FUZZ_CHECK(buffer.size() == count);
    if (prefixFits)
        FUZZ_CHECK(buffer == rest.left(count));

    // The same bytes read as a stored text (UTF-8 and UTF-16).
    for (const QString& text :
         {QString::fromUtf8(rest),
          QString(reinterpret_cast<const QChar*>(rest.constData()), rest.size() / 2)}) {
        const bool decoded = DecodeSettingBytes(text, buffer, count);
        FUZZ_CHECK(buffer.size() == count);
        if (decoded) {
            FUZZ_CHECK(std::all_of(text.begin(), text.end(), IsBase64Character));
            QByteArray lowBytes;
            for (const QChar c : text)
                lowBytes.append(char(c.unicode() & 0xFF));
            const auto strict =
                QByteArray::fromBase64Encoding(lowBytes, QByteArray::AbortOnBase64DecodingErrors);
            if (strict && strict.decoded.size() >= count)
                FUZZ_CHECK(buffer == strict.decoded.left(count));
        }

        if (IsBracedGuid(text)) {
            FUZZ_CHECK(text.size() == 38);
            FUZZ_CHECK(QUuid::fromString(text)
                           .toString(QUuid::WithBraces)
                           .compare(text, Qt::CaseInsensitive) == 0);
        }
    }
    return 0;
}
