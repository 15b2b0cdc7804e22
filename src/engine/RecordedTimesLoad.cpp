/*
 * Reads the newest recorded copies on a std::async thread into times_, which Take swaps out once
 * the future is done; the destructor drops a running load and waits for it.
 */
#include "engine/RecordedTimesLoad.h"

#include "catalogue/OnePassCache.h"
#include "engine/BackupRecords.h"
#include "platform/ErrorText.h"
#include "platform/LogFiles.h"

#include <exception>
#include <optional>

namespace quorvel {

RecordedTimesLoad::RecordedTimesLoad(CatalogueQuery& query, const QString& vol) : query_(query) {
    future_ = std::async(std::launch::async, [this, vol] {
        std::optional<OnePassCache> onePass;
        // The cache lives only for this load, and only when every task is on vol.
        if (!vol.isEmpty() && AllTasksOnDisk(query_, vol))
            onePass.emplace(query_);
        // The loader checks drop_ between steps; false means it stopped before every row was read.
        const bool all = LoadBackedUpTimesUnless(query_, times_, [this] { return drop_.load(); });
        loaded_ = true;
        return all;
    });
}

RecordedTimesLoad::~RecordedTimesLoad() {
    if (future_.valid()) {
        // Dropping first lets the wait end at the loader's next step rather than after every row.
        Drop();
        Finish();
    }
}

bool RecordedTimesLoad::Take(NewestByPath& times) {
    // get() leaves the future invalid, so the destructor does not wait again after Take.
    const bool all = future_.get();
    times.clear();
    times.swap(times_);
    return all;
}

void RecordedTimesLoad::Finish() {
    try {
        (void)future_.get();
    } catch (const std::exception& error) {
        WriteDebugLog(ErrorText(error));
    }
}

} // namespace quorvel
