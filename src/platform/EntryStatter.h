#pragma once

#include <QByteArray>
#include <QList>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace quorvel {

class Folder;

// Looks up the entries of an open folder a batch at a time on two threads:
// a walk over a large tree spends most of its time waiting for the system
// to answer these lookups, one after another, on one of the two processors.
class EntryStatter {
public:
    EntryStatter();
    ~EntryStatter();
    EntryStatter(const EntryStatter&) = delete;
    EntryStatter& operator=(const EntryStatter&) = delete;

    // stats[i] becomes what names[i] is in folder, a final link not followed
    // (as Folder::Stat); nothing where the lookup failed.
    void Stat(const Folder& folder, const QList<QByteArray>& names,
              std::vector<std::optional<struct stat>>& stats);

private:
    static void StatRange(int fd, const QList<QByteArray>& names,
                          std::vector<std::optional<struct stat>>& stats, qsizetype begin,
                          qsizetype end);
    void Serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    // The helper's share of the current batch.
    int fd_ = -1;
    const QList<QByteArray>* names_ = nullptr;
    std::vector<std::optional<struct stat>>* stats_ = nullptr;
    qsizetype begin_ = 0;
    qsizetype end_ = 0;
    bool busy_ = false;
    bool quit_ = false;
    std::thread helper_;
};

} // namespace quorvel
