#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace quorvel {

class ProgressView;

// What the passes of one task add up to: the copies recorded, and the files
// without a recorded copy so far (a later try or pass that records one takes
// the file off again).
struct TaskTally {
    int filesCopied = 0;
    qint64 bytesCopied = 0;        // the recorded sizes of those copies
    QMap<QString, QString> failed; // source path -> why
    QStringList abandonedSources;  // "source folder: error"
    int specialSkipped = 0;        // links, pipes, sockets and devices passed over
    int roundedTimes = 0;          // copies whose time the target's filesystem rounds
    // Groups of copy rows the task wrote or set aside, and whether it
    // removed rows otherwise (versions pruned, space made, held rows
    // settled). A task that did neither leaves every record as it found it
    // (its disk register row aside).
    int recordWrites = 0;
    bool rowsRemoved = false;
    bool CatalogueChanged() const { return recordWrites > 0 || rowsRemoved; }
    void Failed(const QString& path, const QString& reason) { failed.insert(path, reason); }
    void Recorded(const QString& path, qint64 size) {
        ++filesCopied;
        bytesCopied += size;
        failed.remove(path);
    }
};

// The summary line about copies whose time the target rounds.
QString RoundedTimesLine(int count);
// The summary line about links and special files passed over.
QString SpecialSkippedLine(int count);

// A file that got no copy: into the tally (the reason, or the outcome when
// there is none), and "备份 <outcome> <path>" and the reason to the progress
// lines and the work-log file.
void ReportFailure(TaskTally& tally, ProgressView& view, const QString& source,
                   const QString& outcome, const QString& reason);

} // namespace quorvel
