#pragma once

#include <QDateTime>

namespace quorvel::bench {

struct BenchArguments;
class ChildResult;

// Adds arguments.rows recorded files in arguments.tasks earlier tasks to the
// catalogue of the program folder arguments.home, all on the disk and target
// folder of its settings, through BulkRecorder. Answers the exit code.
// The start of the bulk task numbered task (0, 1, …): earlier tasks, a week
// apart.
QDateTime BulkTaskStart(int task);

int RunBulkFillChild(const BenchArguments& arguments, ChildResult& result);

} // namespace quorvel::bench
