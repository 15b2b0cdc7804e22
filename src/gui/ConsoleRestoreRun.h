#pragma once

#include "engine/TaskHost.h"
#include "restore/RestoreQueue.h"

#include <functional>

class QObject;

namespace quorvel {

class RestoreSummaryView;
class TRestoreView;

// "立即恢复" handed to the restore run: the files queued in the restore view
// go back to their places or to the folder named there, each copy's progress
// is posted to window, and the summary view shows how the run went.
class ConsoleRestoreRun final {
public:
    // showSummaryView brings the summary view to the front before the
    // summary is made.
    ConsoleRestoreRun(const TRestoreView& view, RestoreQueue& queue, RestoreSummaryView& summary,
                      std::function<void()> showSummaryView);

    // One run with the host's progress view, prompts and mounts.
    void Run(const TaskHost& host, QObject* window);

private:
    const TRestoreView& view_;
    RestoreQueue& queue_;
    RestoreSummaryView& summary_;
    std::function<void()> showSummaryView_;
};

} // namespace quorvel
