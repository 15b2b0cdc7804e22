/*
 * A read-only plain-text box kept framed by KeepWholeFrame until DropFrame removes its style sheet
 * and frame.
 */
#include "gui/ReadOnlyMemo.h"

#include "gui/WholeFrame.h"

namespace quorvel {

ReadOnlyMemo::ReadOnlyMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    KeepWholeFrame(this);
}

void ReadOnlyMemo::DropFrame() {
    setStyleSheet(QString());
    setFrameShape(QFrame::NoFrame);
}

} // namespace quorvel
