#include "engine/TaskTally.h"

#include "engine/ProgressView.h"
#include "engine/TextForms.h"
#include "engine/WorkLog.h"

namespace quorvel {

void ReportFailure(TaskTally& tally, ProgressView& view, const QString& source,
                   const QString& outcome, const QString& reason) {
    tally.Failed(source, reason.isEmpty() ? outcome : reason);
    const QString line = QStringLiteral("备份 ") + outcome + QLatin1Char(' ') + LogText(source);
    view.ShowProgressLine(line);
    WriteWorkLogFile(line);
    if (!reason.isEmpty()) {
        const QString because = QStringLiteral("    原因：") + reason;
        view.ShowProgressLine(because);
        WriteWorkLogFile(because);
    }
}

} // namespace quorvel
