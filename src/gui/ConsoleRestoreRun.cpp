/*
 * Connects the restore view's choices to the restore engine. Run reads the place option and folder
 * text from the view, runs RunRestore over the queue, and hands the resulting info to the summary
 * view as lines. The object holds references only, so the view, queue and summary must outlive it.
 */
#include "gui/ConsoleRestoreRun.h"

#include "engine/CopyControl.h"
#include "gui/ConsoleViews.h"
#include "gui/RestoreView.h"
#include "restore/RestoreRun.h"

#include <QLineEdit>
#include <QRadioButton>

#include <utility>

namespace quorvel {

ConsoleRestoreRun::ConsoleRestoreRun(const TRestoreView& view, RestoreQueue& queue,
                                     RestoreSummaryView& summary,
                                     std::function<void()> showSummaryView)
    : view_(view), queue_(queue), summary_(summary), showSummaryView_(std::move(showSummaryView)) {}

void ConsoleRestoreRun::Run(const TaskHost& host, QObject* window) {
    RestoreEnvironment environment{host, RestoreStop, window, showSummaryView_};
    // The folder text is passed even when the original place is chosen.
    const RestorePlace place = view_.RadioButtonRevert1()->isChecked() ? RestorePlace::Original
                                                                       : RestorePlace::ChosenFolder;
    const RevertFileInfo info =
        RunRestore(environment, queue_, place, view_.EditRevertPath()->text());
    summary_.ShowLines(RestoreSummaryLines(info));
}

} // namespace quorvel
