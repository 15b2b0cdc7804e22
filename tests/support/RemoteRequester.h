#pragma once

#include "engine/InstanceChannel.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace quorvel::test {

// A backup request from another thread (the requester blocks, as the command
// line does), while the test's thread serves it in its event loop.
class RemoteRequester {
public:
    explicit RemoteRequester(std::function<bool()> stop = [] { return false; }) {
        thread_.reset(QThread::create(
            [this, stop] { result_ = RequestRemoteBackup([this] { started_ = true; }, stop); }));
        thread_->start();
    }
    ~RemoteRequester() { thread_->wait(); }
    RemoteRequester(const RemoteRequester&) = delete;
    RemoteRequester& operator=(const RemoteRequester&) = delete;

    bool Done() const { return thread_->isFinished(); }
    bool Started() const { return started_; }
    // Read only once Done.
    const RemoteBackup& Result() const { return result_; }

private:
    std::unique_ptr<QThread> thread_;
    RemoteBackup result_;
    std::atomic<bool> started_{false};
};

} // namespace quorvel::test
