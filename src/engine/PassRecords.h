#pragma once

#include "engine/NewestByPath.h"

#include <QString>
#include <QtGlobal>

namespace quorvel {

// The copies a pass recorded, kept for its disk's statistics: with them
// the table of newest records read at the start tells the statistics
// without every row being read again. Anything else that changed rows in
// the pass makes them unknown here, and so does a pass that recorded more
// than kMostRows (the rows are then read as before).
class PassRecords {
public:
    // A row for path and size, written and committed.
    void Recorded(const QString& path, qint64 size);
    // Rows changed in a way not kept here (a copy that failed between its
    // older rows set aside and its own, rows left held or dropped …).
    void Unknown();
    bool Known() const { return known_; }
    // The number of paths and the sum of their newest sizes (see
    // NewestByPath::Sum) in loaded once these rows are added: each replaced
    // any row of its path (set aside, or forgotten) whatever its task's time.
    struct Totals {
        qsizetype count = 0;
        qint64 sum = 0;
    };
    Totals With(const NewestByPath& loaded) const;

    // A first backup of a few hundred thousand files still counts here.
    static constexpr qsizetype kMostRows = 262144;

private:
    NewestByPath rows_;
    bool known_ = true;
};

} // namespace quorvel
