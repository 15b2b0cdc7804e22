#pragma once

#include "platform/LogFiles.h"

#include <QString>

namespace quorvel {

class ProgressView;

// A work-log entry the user also sees: WriteWorkLogFile, then the same line
// in the progress list.
void WriteWorkLog(ProgressView& view, const QString& text);

} // namespace quorvel
