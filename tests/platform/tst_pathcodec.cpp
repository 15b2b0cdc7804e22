/*
 * Checks the path codec that turns raw file-name bytes into a QString and back. DecodePath keeps
 * valid UTF-8 as text and maps each byte outside a valid sequence to the lone surrogate 0xDC00
 * plus that byte. EncodePath maps those surrogates back, so the exact bytes return. The data rows
 * cover valid names, the code-point boundaries they name, and many malformed forms, checking both
 * the decoded text and the round trip. Further tests sweep every high byte alone and check that
 * surrogates naming no byte encode as '?'.
 */
#include "platform/PathCodec.h"

#include <QTest>

using namespace quorvel;

namespace {

// The escape a raw byte that is not part of valid UTF-8 decodes to.
QChar Escaped(unsigned char b) {
    // Byte 0x80 gives U+DC80 and byte 0xFF gives U+DCFF, so the escapes fill U+DC80 to U+DCFF.
    return QChar(char16_t(0xDC00 + b));
}

// Escapes every byte of the array, one QChar per byte. It is used only for runs the codec must
// reject.
QString Escaped(const QByteArray& bytes) {
    QString out;
    for (const char c : bytes)
        out.append(Escaped(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

class Test_pathcodec : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void namesRoundTrip_data();
    void namesRoundTrip();
    void everyHighByteAloneIsEscaped();
    void loneSurrogatesThatNameNoByteEncodeAsQuestionMark();
};

void Test_pathcodec::namesRoundTrip_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("decoded");

    // For a valid name the expected text is Qt's own UTF-8 decoding, so these rows list only
    // bytes.
    auto valid = [](const char* name, const QByteArray& bytes) {
        QTest::newRow(name) << bytes << QString::fromUtf8(bytes);
    };
    valid("empty", QByteArray());
    valid("ascii", "report 2024.txt");
    valid("chinese", "备份/文件快备.txt");
    valid("2-byte", "caf\xC3\xA9");
    valid("emoji (4-byte)", "\xF0\x9F\x98\x80.png");
    valid("last before surrogates U+D7FF", "\xED\x9F\xBF");
    valid("first after surrogates U+E000", "\xEE\x80\x80");
    valid("U+FFFF", "\xEF\xBF\xBF");
    valid("highest code point U+10FFFF", "\xF4\x8F\xBF\xBF");

    // Each byte of the invalid run is escaped on its own, while the ASCII suffix stays text.
    QTest::newRow("gbk name") << QByteArray("\xC4\xE3\xBA\xC3.txt")
                              << Escaped("\xC4\xE3\xBA\xC3") + QStringLiteral(".txt");
    QTest::newRow("lone 0xFF") << QByteArray("\xFF") << Escaped("\xFF");
    QTest::newRow("lone continuation byte")
        << QByteArray("a\x80z") << QStringLiteral("a") + Escaped("\x80") + QStringLiteral("z");
    // A sequence cut short has all its bytes escaped, not just the lead byte.
    QTest::newRow("truncated 3-byte at end")
        << QByteArray("x\xE4\xBD") << QStringLiteral("x") + Escaped("\xE4\xBD");
    QTest::newRow("truncated 3-byte before ascii") << QByteArray("\xE4\xBD"
                                                                 "a")
                                                   << Escaped("\xE4\xBD") + QStringLiteral("a");
    QTest::newRow("truncated 4-byte at end")
        << QByteArray("\xF0\x9F\x98") << Escaped("\xF0\x9F\x98");
    // Overlong forms are escaped byte by byte, so this row never decodes to a slash.
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << Escaped("\xC0\xAF");
    QTest::newRow("overlong 3-byte slash") << QByteArray("\xE0\x80\xAF") << Escaped("\xE0\x80\xAF");
    QTest::newRow("overlong 4-byte")
        << QByteArray("\xF0\x8F\xBF\xBF") << Escaped("\xF0\x8F\xBF\xBF");
    // Surrogates spelled out in UTF-8 are escaped too, so a decoded surrogate always stands for a
    // raw byte.
    QTest::newRow("encoded high surrogate")
        << QByteArray("\xED\xA0\x80") << Escaped("\xED\xA0\x80");
    QTest::newRow("encoded low surrogate") << QByteArray("\xED\xBF\xBF") << Escaped("\xED\xBF\xBF");
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << Escaped("\xF4\x90\x80\x80");
    QTest::newRow("5-byte form") << QByteArray("\xF8\x88\x80\x80\x80")
                                 << Escaped("\xF8\x88\x80\x80\x80");
    QTest::newRow("invalid then valid chinese")
        << QByteArray("\xFF备\xFE") << Escaped("\xFF") + QStringLiteral("备") + Escaped("\xFE");
    // Decoding these bytes to U+DCFF would make them encode back as the single byte 0xFF. Escaping
    // all three keeps the round trip exact.
    QTest::newRow("escape bytes spelled as utf-8 stay text")
        << QByteArray("\xED\xB3\xBF") << Escaped("\xED\xB3\xBF"); // U+DCFF written out as UTF-8
}

void Test_pathcodec::namesRoundTrip() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, decoded);

    QCOMPARE(DecodePath(bytes), decoded);
    // Together with the line above, this proves the decoded form alone is enough to rebuild the
    // original bytes.
    QCOMPARE(EncodePath(DecodePath(bytes)), bytes);
}

void Test_pathcodec::everyHighByteAloneIsEscaped() {
    for (int b = 0x80; b <= 0xFF; ++b) {
        const QByteArray bytes(1, char(b));
        const QString decoded = DecodePath(bytes);
        // Every lone byte from 0x80 to 0xFF is invalid UTF-8 and becomes exactly one escape
        // character.
        QCOMPARE(decoded.size(), 1);
        QCOMPARE(decoded.at(0).unicode(), char16_t(0xDC00 + b));
        QCOMPARE(EncodePath(decoded), bytes);
    }
}

void Test_pathcodec::loneSurrogatesThatNameNoByteEncodeAsQuestionMark() {
    // Only U+DC80..U+DCFF stand for raw bytes; any other unpaired surrogate
    // in a QString has no byte to go back to.
    QCOMPARE(EncodePath(QString(QChar(char16_t(0xD800)))), QByteArray("?"));
    // 0xDC41 would stand for byte 0x41, an ASCII byte that is never escaped, so it has no byte and
    // encodes as '?'.
    QCOMPARE(EncodePath(QString(QChar(char16_t(0xDC41)))), QByteArray("?"));
    // Only the bad surrogate becomes '?', and the characters around it keep their bytes.
    QCOMPARE(EncodePath(QStringLiteral("a") + QChar(char16_t(0xDBFF)) + QStringLiteral("b")),
             QByteArray("a?b"));
}

QTEST_GUILESS_MAIN(Test_pathcodec)
#include "tst_pathcodec.moc"
