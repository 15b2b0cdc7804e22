// The path codec: any bytes decode to a text that encodes back to exactly
// those bytes, valid UTF-8 decodes as UTF-8, and a decoded text is stable.
#include "FuzzInput.h"

#include "platform/PathCodec.h"

#include <QStringDecoder>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = DecodePath(bytes);
    FUZZ_CHECK(EncodePath(text) == bytes);
    FUZZ_CHECK(DecodePath(EncodePath(text)) == text);

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString strict = utf8.decode(bytes);
    if (!utf8.hasError())
        FUZZ_CHECK(text == strict);
    return 0;
}
