/*
 * Works out task start instants for TaskOrder: an exact nanosecond value wins, else the
 * catalogue's wall-clock text is read again as local time.
 */
#include "catalogue/TaskOrder.h"

#include "catalogue/CatalogueTime.h"

#include <QDateTime>

namespace quorvel {

qint64 TaskStartNs(std::optional<qint64> exactNs, const QString& localText) {
    if (exactNs)
        return *exactNs;
    const QDateTime wallClock = ParseCatalogueTime(localText);
    if (!wallClock.isValid())
        return TaskOrder::kUnknownStart;
    const QDateTime local(wallClock.date(), wallClock.time(), Qt::LocalTime);
    if (!local.isValid())
        return TaskOrder::kUnknownStart;
    // Milliseconds times 1000000, so a start typed to the second lands on that second's first
    // nanosecond, which EndOfSecondNs widens by 999999999.
    return local.toMSecsSinceEpoch() * 1000000;
}

qint64 EndOfSecondNs(qint64 startOfSecondNs) {
    return startOfSecondNs + 999999999;
}

} // namespace quorvel
