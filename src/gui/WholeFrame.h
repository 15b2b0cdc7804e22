#pragma once

class QAbstractScrollArea;

namespace quorvel {

// Gives a memo or list its frame on all four sides at every scale. The
// style's own frame is drawn with a pen that a fractional scale (1.5× at 144
// pixels per inch) pushes off the left and bottom edges.
void KeepWholeFrame(QAbstractScrollArea* area);

} // namespace quorvel
