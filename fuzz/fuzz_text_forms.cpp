// The stored and displayed texts of serials, sizes and catalogue times: each
// stored form reads back to its value, a parser accepts only the exact
// stored form, and the displayed forms keep their shape.
#include "FuzzInput.h"

#include "catalogue/CatalogueTime.h"
#include "engine/TextForms.h"

#include <QDateTime>

using namespace quorvel;

namespace {

bool IsHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
}

bool IsAscii(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    const quint32 serial = quint32(input.TakeUnsigned(4));
    const qint64 value = qint64(input.TakeUnsigned(8));
    const QByteArray textBytes = input.Rest();
    const QString text = QString::fromUtf8(textBytes);

    FUZZ_CHECK(SerialText(serial).size() == 8);
    FUZZ_CHECK(ParseSerialText(SerialText(serial)) == serial);
    FUZZ_CHECK(SerialDisplayText(serial) == SerialText(serial).insert(4, QLatin1Char('-')));
    FUZZ_CHECK(ParseSize64Text(Size64Text(value)) == value);
    FUZZ_CHECK(ParseSize64Text(QByteArrayView(Size64Text(value).toLatin1())) == value);

    if (const quint32 parsed = ParseSerialText(text)) {
        FUZZ_CHECK(text.size() == 8 && std::all_of(text.begin(), text.end(), IsHexDigit));
        FUZZ_CHECK(SerialText(parsed) == text.toUpper());
    }
    // Sixteen characters read as two serials, a half that is no serial as 0.
    const qint64 size64 = ParseSize64Text(text);
    if (size64 != 0) {
        FUZZ_CHECK(text.size() == 16);
        FUZZ_CHECK(Size64Text(size64) == SerialText(ParseSerialText(text.left(8))) +
                                             SerialText(ParseSerialText(text.mid(8))));
    }
    if (IsAscii(textBytes))
        FUZZ_CHECK(ParseSize64Text(QByteArrayView(textBytes)) == size64);

    // Four characters and a unit up to terabytes; from a pebibyte on the
    // text keeps its four characters without a unit, as it always has.
    if (value >= 0) {
        const QString shown = SizeText(value);
        if (value <= qint64(1) << 50)
            FUZZ_CHECK(shown.size() >= 6 && shown.size() <= 8);
        else
            FUZZ_CHECK(shown.size() == 4);
    }

    const QDateTime time = ParseCatalogueTime(text);
    if (time.isValid()) {
        const QString stored = FormatCatalogueTime(time);
        FUZZ_CHECK(stored.size() == 19);
        FUZZ_CHECK(ParseCatalogueTime(stored) == time);
    }
    const QDate date(int(serial % 10000), int(value & 0xF), int((value >> 4) & 0x1F));
    if (date.isValid()) {
        const QTime clock(int((value >> 9) % 24), int((value >> 14) % 60), int((value >> 20) % 60));
        const QDateTime wall(date, clock, Qt::UTC);
        FUZZ_CHECK(ParseCatalogueTime(FormatCatalogueTime(wall)) == wall);
    }

    const QString logged = LogText(text);
    FUZZ_CHECK(std::none_of(logged.begin(), logged.end(),
                            [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }));
    return 0;
}
