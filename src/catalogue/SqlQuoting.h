#pragma once

#include <QString>

namespace quorvel {

// Makes a text safe inside a '…' literal of a catalogue statement: each
// apostrophe is doubled and each backquote becomes '+CHR(96)+' (the literal
// is closed, the backquote joined on, a new literal opened). A text with
// neither comes back unchanged.
QString QuoteSqlText(const QString& text);

} // namespace quorvel
