/*
 * Turns a typed restore time into UTC nanoseconds, trying the local form before the ISO form with
 * an offset. Inputs given to the whole second are pushed to the last nanosecond of that second
 * through EndOfSecondNs. IsoLocalText goes the other way and formats a UTC time as local ISO text.
 */
#include "restore/RestoreTime.h"

#include "catalogue/TaskOrder.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace quorvel {

namespace {

std::optional<qint64> LocalForm(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?: (\\d{2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Unmatched optional groups capture empty text, which toInt turns into 0, so a date alone
    // becomes 00:00:00.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime local(date, time, Qt::LocalTime);
    if (!local.isValid())
        return std::nullopt;
    // Milliseconds are scaled to nanoseconds before the second is widened to its end.
    return EndOfSecondNs(local.toMSecsSinceEpoch() * 1000000);
}

std::optional<qint64> IsoForm(const QString& text) {
    // Only with its offset: "Z" or ±hh:mm after the time.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}(?::\\d{2}(\\.\\d{1,9})?)?"
                       "(?:Z|[+-]\\d{2}(?::?\\d{2})?)$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    const qint64 ns = time.toMSecsSinceEpoch() * 1000000;
    // Group 1 is the fractional part. Without it the whole second is taken; with it, the parsed
    // instant is kept as is.
    return match.captured(1).isEmpty() ? EndOfSecondNs(ns) : ns;
}

} // namespace

std::optional<qint64> ParseRestoreTime(const QString& text) {
    const QString trimmed = text.trimmed();
    if (const std::optional<qint64> local = LocalForm(trimmed))
        return local;
    return IsoForm(trimmed);
}

QString IsoLocalText(qint64 utcNs) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(utcNs / 1000000);
    const int offset = local.offsetFromUtc();
    // An offset of 28800 s gives 480 minutes, which formats as "+08:00". An offset of -12600 gives
    // 210 minutes and "-03:30".
    const int minutes = qAbs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace quorvel
