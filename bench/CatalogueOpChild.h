#pragma once

#include <QString>

namespace quorvel::bench {

struct BenchArguments;
class ChildResult;

// The catalogue operations measured over a large catalogue.
enum class CatalogueOp {
    LoadTimes,      // the newest recorded time of every file, as a run loads it
    DiskStatistics, // the disk's file count and size, as a run ends with them
    RunSummary,     // the summary of the task that started at arguments.start
    TreeFolders,    // the restore tree's query of the recorded folders
    TreeFiles,      // the restore tree's query of the recorded files
    TreeFill,       // the restore tree filled with every recorded file
    Unknown,
};

CatalogueOp CatalogueOpNamed(const QString& name);
QString CatalogueOpName(CatalogueOp op);

// Runs arguments.op once over the catalogue of the program folder
// arguments.home, with its settings; writes its time and the number of rows
// or files it came to ("count"). Answers the exit code.
int RunCatalogueOpChild(const BenchArguments& arguments, ChildResult& result);

} // namespace quorvel::bench
