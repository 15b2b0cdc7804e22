#include "engine/RecordedTimesLoad.h"

#include "engine/BackupRecords.h"
#include "platform/ErrorText.h"
#include "platform/LogFiles.h"

#include <exception>

namespace quorvel {

RecordedTimesLoad::RecordedTimesLoad(CatalogueQuery& query) : query_(query) {
    future_ = std::async(std::launch::async, [this] {
        const bool all = LoadBackedUpTimesUnless(query_, times_, [this] { return drop_.load(); });
        loaded_ = true;
        return all;
    });
}

RecordedTimesLoad::~RecordedTimesLoad() {
    if (future_.valid()) {
        Drop();
        Finish();
    }
}

bool RecordedTimesLoad::Take(NewestByPath& times) {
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
