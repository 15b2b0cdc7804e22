#pragma once

#include <QDateTime>
#include <QString>

namespace quorvel {

// Date-times in the catalogue are wall-clock texts 'yyyy-mm-dd hh:nn:ss'.
// They are read and compared as such, with no time zone involved, so a time
// inside a daylight-saving gap or in the repeated hour is as good as any.

// The wall-clock fields of a catalogue date-time text ("yyyy-m-d h:n:s",
// "yyyy-m-d", or the same with "/"), as a QDateTime in Qt::UTC that merely
// carries them (date(), time() and toString() give them back unchanged);
// invalid when the text is not such a date-time.
QDateTime ParseCatalogueTime(const QString& text);

// 'yyyy-mm-dd hh:nn:ss' of the date and time fields of value.
QString FormatCatalogueTime(const QDateTime& value);

} // namespace quorvel
