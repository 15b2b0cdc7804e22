#pragma once

#include "catalogue/CatalogueStore.h"
#include "engine/CopyControl.h"
#include "platform/FileSystemRules.h"
#include "platform/Folder.h"
#include "platform/VolumeTable.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace quorvel {

class ProgressView;

// The newest copy a backup disk holds of one file, as the catalogue records it.
struct RecordedCopy {
    QString sourcePath; // the file it is a copy of
    QString destDir;    // the target folder it was written below
    quint32 volumeSerial = 0;
    qint64 size = 0;     // the recorded size
    QDateTime writeTime; // the recorded last-write time (wall clock, see CatalogueTime.h)
    // Where the copy lies below destDir (see StoredPathOf); empty: in the
    // mirror, BackupDiskPathOf(sourcePath).
    QString placeBelowTarget;
    // For an older copy of its path on its disk: its task's start, catalogue
    // text; empty for the newest.
    QString versionTime;
};

// Every file's newest copy on every disk, by disk serial (ascending) and then
// source path. Nothing when the catalogue cannot be read; the statement then
// goes to the debug log.
std::optional<QList<RecordedCopy>>
ReadNewestCopiesByDisk(const QString& connectionString = CatalogueConnectionString());

// What is wrong with a copy.
enum class CopyProblem {
    Missing,     // no file where the copy should be
    NotAFile,    // something else stands there (a folder, a link …)
    SizeDiffers, // another size than recorded
    TimeDiffers, // another last-write time than recorded
    Unreadable,  // reading it failed
    ShortRead,   // it ended before its size
};

struct CopyFinding {
    RecordedCopy copy;
    QString copyPath; // where the copy should be now
    CopyProblem problem = CopyProblem::Missing;
    qint64 actualSize = -1;
    QDateTime actualTime; // wall clock, like the recorded one
    int error = 0;        // errno of a failed step
};

// The finding as one line for the user.
QString CopyFindingText(const CopyFinding& finding);

// Checks the copies of one disk, mounted now at mountPoint: each is there,
// a regular file reached without following a link, with the recorded size
// and last-write time (to the two seconds a FAT volume keeps). With
// readThrough every copy is also read to its end. The view follows: files by
// StepOverallProgress, bytes by ShowCopyProgress. A set stop flag ends the
// check after the copy at hand.
class CopyChecker {
public:
    CopyChecker(ProgressView& view, const CopyControl& control, bool readThrough,
                const VolumeTable& volumes = SystemVolumes());

    void CheckDisk(const QList<RecordedCopy>& copies, const QString& mountPoint);

    int Checked() const { return checked_; }
    const QList<CopyFinding>& Findings() const { return findings_; }

private:
    void CheckCopy(const RecordedCopy& copy, const Folder& disk, const QString& mountPoint,
                   bool coarseTimes);
    QStringList FoldersOnDisk(const QString& destDir, const QString& mountPoint);

    ProgressView& view_;
    CopyControl control_;
    bool readThrough_;
    const VolumeTable& volumes_;
    FileSystemRules rules_; // of the disk being checked
    int checked_ = 0;
    QList<CopyFinding> findings_;
    // Each recorded target folder's folders on the disk being checked.
    QHash<QString, QStringList> diskFolders_;
};

} // namespace quorvel
