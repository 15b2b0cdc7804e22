/*
 * Stores the end time of the last disk check as text in the fixed form, and decides whether a
 * check is due.
 */
#include "config/DiskCheckSchedule.h"

#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "config/SettingsStore.h"

namespace quorvel {

namespace {

const QString kLastKey = QStringLiteral("lastDiskCheck");
const QString kTimeForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");

} // namespace

QDateTime LoadLastDiskCheck() {
    CatalogueQuery query(CatalogueConnectionString());
    // A missing row gives empty text, and text that does not match the form gives an invalid time.
    const QDateTime last = QDateTime::fromString(ReadTextSetting(query, kLastKey), kTimeForm);
    query.Release();
    return last;
}

void SaveLastDiskCheck(const QDateTime& time) {
    CatalogueQuery query(CatalogueConnectionString());
    WriteTextSetting(query, kLastKey, time.toString(kTimeForm));
    query.Release();
}

bool DiskCheckDue(int days, const QDateTime& last, const QDateTime& now) {
    if (days <= 0)
        return false;
    // The check is due when it has never run, or when last plus days is at or before now. For
    // example, with 7 days, exactly seven days later is already due.
    return !last.isValid() || last.addDays(days) <= now;
}

} // namespace quorvel
