#pragma once

#include <QString>

namespace quorvel {

// The texts and bounds of the backup set view and the strategy dialog, for
// the command line that changes the same settings without them.

// A folder whose name holds "|", which the stored source list cannot keep.
QString UnstorableSourceText(const QString& folder);

// The refusal for a CheckBackupSet answer (1 a source holds the target, 2
// sources hold each other); empty for 0.
QString BackupSetCheckText(int check);

// The target was stored, but its disk's serial could not be read.
QString NoTargetSerialText();

// The ranges of the strategy dialog's fields.
struct FieldRange {
    int low;
    int high;
    bool Holds(int value) const { return value >= low && value <= high; }
};
inline constexpr FieldRange kRetrySecondsRange{1, 120};
inline constexpr FieldRange kRetryTimesRange{1, 10};
inline constexpr FieldRange kDayOfMonthRange{1, 31};
inline constexpr FieldRange kHourRange{0, 23};
inline constexpr FieldRange kMinuteRange{0, 59};

} // namespace quorvel
