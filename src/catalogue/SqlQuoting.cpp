/*
 * Escapes text for a '…' catalogue literal: text holding no apostrophe or backquote is returned
 * untouched, otherwise a copy is built with each such character replaced.
 */
#include "catalogue/SqlQuoting.h"

namespace quorvel {

QString QuoteSqlText(const QString& text) {
    if (!text.contains(QLatin1Char('\'')) && !text.contains(QLatin1Char('`')))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (c == QLatin1Char('\''))
            out += QLatin1String("''");
        else if (c == QLatin1Char('`'))
            out += QLatin1String("'+CHR(96)+'");
        else
            out += c;
    }
    return out;
}

} // namespace quorvel
