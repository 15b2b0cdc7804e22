/*
 * Each work-log entry is written to the log file first, then shown on screen.
 */
#include "engine/WorkLog.h"

#include "engine/ProgressView.h"

namespace quorvel {

void WriteWorkLog(ProgressView& view, const QString& text) {
    WriteWorkLogFile(text);
    view.ShowProgressLine(text);
}

} // namespace quorvel
