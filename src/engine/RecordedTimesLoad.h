#pragma once

#include "catalogue/CatalogueQuery.h"
#include "engine/NewestByPath.h"

#include <atomic>
#include <chrono>
#include <future>

namespace quorvel {

// The newest recorded copy of every path, read on a thread of its own while
// the task goes on. The query is the load's until it is taken or finished.
class RecordedTimesLoad {
public:
    // vol: the disk the task backs up to. When every task is on it, the
    // disk's statistics come from the rows read here, and the pages pass
    // through a small cache; else the connection keeps them for the
    // statistics' own reading.
    RecordedTimesLoad(CatalogueQuery& query, const QString& vol);
    // A load still running is dropped and waited for.
    ~RecordedTimesLoad();
    RecordedTimesLoad(const RecordedTimesLoad&) = delete;
    RecordedTimesLoad& operator=(const RecordedTimesLoad&) = delete;

    // The rows are not wanted any more: the load ends at its next step.
    void Drop() { drop_ = true; }
    const std::atomic<bool>& Loaded() const { return loaded_; }
    bool Ready(std::chrono::milliseconds wait) const {
        return future_.wait_for(wait) == std::future_status::ready;
    }
    // Waits; true, with times, when every row was read. Throws what the
    // load threw.
    bool Take(NewestByPath& times);
    // Waits, for a load whose rows are not used; what it threw is logged.
    void Finish();

private:
    CatalogueQuery& query_;
    NewestByPath times_;
    std::atomic<bool> drop_{false};
    std::atomic<bool> loaded_{false};
    std::future<bool> future_;
};

} // namespace quorvel
