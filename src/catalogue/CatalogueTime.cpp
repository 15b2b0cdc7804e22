#include "catalogue/CatalogueTime.h"

#include <QStringList>

namespace quorvel {

QDateTime ParseCatalogueTime(const QString& text) {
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
