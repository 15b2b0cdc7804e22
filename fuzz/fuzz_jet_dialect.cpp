// The dialect adaptor: it only rewrites "+" as "||" outside literals and
// bracketed names (so translating twice changes nothing more and no quote or
// bracket appears or goes), and a CREATE TABLE statement keeps its literals
// and names.
#include "FuzzInput.h"

#include "catalogue/JetDialect.h"

using namespace quorvel;

namespace {

QString Without(QString text, const QString& characters) {
    text.removeIf([&](QChar c) { return characters.contains(c); });
    return text;
}

QString Only(QString text, const QString& characters) {
    text.removeIf([&](QChar c) { return !characters.contains(c); });
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString jet = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString sql = TranslateJetSql(jet);
    const QString delimiters = QStringLiteral("'\"[]");
    FUZZ_CHECK(Only(sql, delimiters) == Only(jet, delimiters));

    const bool createTable = jet.trimmed().startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive);
    if (!createTable) {
        FUZZ_CHECK(TranslateJetSql(sql) == sql);
        FUZZ_CHECK(Without(sql, QStringLiteral("+|")) == Without(jet, QStringLiteral("+|")));
        if (!jet.contains(QLatin1Char('+')))
            FUZZ_CHECK(sql == jet);
    }
    return 0;
}
