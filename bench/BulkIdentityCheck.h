#pragma once

#include <QString>

namespace quorvel::bench {

// Records the same files, awkward names included, once through the engine's
// RecordBackupFile and once through BulkRecorder, each into a new catalogue
// in folder (made the program folder), and compares every row of the tables
// they write, value types and bytes included. Answers the first difference,
// or the empty text when the rows are identical. Throws on a catalogue error.
QString CompareBulkWithEngine(const QString& folder);

} // namespace quorvel::bench
