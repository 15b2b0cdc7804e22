/*
 * Splits one batch of entry lookups between the calling thread and one helper thread, which starts
 * in the constructor and waits on wake_. Stat publishes the helper's range under the mutex, sets
 * busy_, does the other part itself, then waits on done_ until the helper clears busy_. The helper
 * keeps only one set of batch fields, so Stat must not run on two threads at once. The destructor
 * sets quit_ and joins the helper.
 */
#include "platform/EntryStatter.h"

#include "platform/Folder.h"

#include <fcntl.h>

namespace quorvel {

namespace {

// Below this a batch is looked up on the calling thread alone.
constexpr qsizetype kSharedFrom = 16;

} // namespace

EntryStatter::EntryStatter() : helper_([this] { Serve(); }) {}

EntryStatter::~EntryStatter() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    helper_.join();
}

void EntryStatter::StatRange(int fd, const QList<QByteArray>& names,
                             std::vector<std::optional<struct stat>>& stats, qsizetype begin,
                             qsizetype end) {
    for (qsizetype i = begin; i < end; ++i) {
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW reports a link itself; a failed lookup leaves that slot empty.
        if (::fstatat(fd, names.at(i).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            stats[size_t(i)] = st;
        else
            stats[size_t(i)].reset();
    }
}

void EntryStatter::Stat(const Folder& folder, const QList<QByteArray>& names,
                        std::vector<std::optional<struct stat>>& stats) {
    // On a closed folder every slot stays empty.
    stats.assign(size_t(names.size()), std::nullopt);
    if (!folder.IsOpen())
        return;
    // 10 names gives half = 10, all on the caller; 17 names gives half = 8: the caller does 0..7
    // and the helper does 8..16.
    const qsizetype half = names.size() < kSharedFrom ? names.size() : names.size() / 2;
    if (half < names.size()) {
        {
            const std::lock_guard lock(mutex_);
            fd_ = folder.fd();
            names_ = &names;
            stats_ = &stats;
            begin_ = half;
            end_ = names.size();
            busy_ = true;
        }
        wake_.notify_one();
    }
    // names and stats must outlive the wait below, because the helper reads them through pointers.
    StatRange(folder.fd(), names, stats, 0, half);
    if (half < names.size()) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return !busy_; });
    }
}

void EntryStatter::Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The predicate also catches a batch posted before the helper began waiting.
        wake_.wait(lock, [this] { return quit_ || busy_; });
        if (quit_)
            return;
        lock.unlock();
        // Each thread writes its own elements of the results.
        StatRange(fd_, *names_, *stats_, begin_, end_);
        lock.lock();
        // busy_ is cleared under the lock, so the caller's wait cannot miss it.
        busy_ = false;
        done_.notify_one();
    }
}

} // namespace quorvel
