#pragma once

#include "engine/NewestByPath.h"

#include <QString>
#include <QtGlobal>

namespace quorvel {

// The copies a pass recorded, kept for its disk's statistics: with them
// the table of newest records read at the start tells the statistics
// without every row being read again. Anything else that changed rows in
// the pass makes them unknown here, and so does a pass that recorded more
// than a daily run does (the rows are then read as before).
class PassRecords {
public:
    // A row for path (the catalogue's text) and size, written and committed.
    void Recorded(const QString& path, qint64 size);
    // Rows changed in a way not kept here (a copy that failed between its
    // older rows set aside and its own, rows left held or dropped …).
    void Unknown();
    bool Known() const { return known_; }
    // Makes them the newest records of their paths in table: each replaced
    // any row of its path (set aside, or forgotten) whatever its task's time.
    void AddTo(NewestByPath& table) const;

    static constexpr qsizetype kMostRows = 65536;

private:
    NewestByPath rows_;
    bool known_ = true;
};

} // namespace quorvel
