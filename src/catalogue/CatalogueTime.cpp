#include "catalogue/CatalogueTime.h"

#include <QStringList>

#include <optional>

namespace quorvel {

namespace {

// The digits of text from at, count of them; -1 when one is not a digit.
int DigitsAt(const QString& text, qsizetype at, int count) {
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The form the catalogue writes, 'yyyy-mm-dd hh:nn:ss', read field by field:
// every copy of a restore or a check has one, and the general reading below
// costs a list and two format parses each.
std::optional<QDateTime> ParseWrittenForm(const QString& text) {
    if (text.size() != 19 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-') ||
        text[10] != QLatin1Char(' ') || text[13] != QLatin1Char(':') ||
        text[16] != QLatin1Char(':'))
        return std::nullopt;
    const int fields[] = {DigitsAt(text, 0, 4),  DigitsAt(text, 5, 2),  DigitsAt(text, 8, 2),
                          DigitsAt(text, 11, 2), DigitsAt(text, 14, 2), DigitsAt(text, 17, 2)};
    for (const int field : fields)
        if (field < 0)
            return std::nullopt;
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5]);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

QDateTime ParseCatalogueTime(const QString& text) {
    if (const std::optional<QDateTime> written = ParseWrittenForm(text))
        return *written;
    // Date and time are parsed apart: a QDateTime in local time would reject
    // or shift a wall-clock time that the local zone skips.
    const QStringList parts = text.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2)
        return {};
    QDate date;
    for (const char* format : {"yyyy-M-d", "yyyy/M/d"}) {
        date = QDate::fromString(parts[0], QLatin1String(format));
        if (date.isValid())
            break;
    }
    const QTime time =
        parts.size() == 2 ? QTime::fromString(parts[1], QStringLiteral("H:m:s")) : QTime(0, 0);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

QString FormatCatalogueTime(const QDateTime& value) {
    return value.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
           value.time().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace quorvel
