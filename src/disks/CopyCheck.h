#pragma once

#include "catalogue/CatalogueStore.h"
#include "engine/CopyControl.h"
#include "platform/EntryStatter.h"
#include "platform/FileSystemRules.h"
#include "platform/Folder.h"
#include "platform/FolderCache.h"
#include "platform/ReadThrough.h"
#include "platform/VolumeTable.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace quorvel {

class ProgressView;

// A copy a backup disk holds of one file, as the catalogue records it.
struct RecordedCopy {
    QString sourcePath; // the file it is a copy of
    QString destDir;    // the target folder it was written below
    quint32 volumeSerial = 0;
    qint64 size = 0;      // the recorded size
    QDateTime writeTime;  // the recorded last-write time (wall clock, see CatalogueTime.h)
    qint64 backupId = -1; // its BackupLog row
    QByteArray digest;    // of its content (ContentDigest); empty when not recorded
    // The next-older row of the same path on the same disk, if any: the copy
    // that becomes the newest when this one's row goes.
    qint64 olderBackupId = -1;
    QString olderBackupTime; // its task's start, catalogue text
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
    Damaged,     // its content has another digest than the one recorded
};

struct CopyFinding {
    RecordedCopy copy;
    QString copyPath; // where the copy should be now
    CopyProblem problem = CopyProblem::Missing;
    qint64 actualSize = -1;
    QDateTime actualTime; // wall clock, like the recorded one
    int error = 0;        // errno of a failed step
};

// The label of a copy read through without a recorded digest.
inline constexpr char kNoDigestText[] = "无校验值";

// The finding as one line for the user.
QString CopyFindingText(const CopyFinding& finding);

// Checks the copies of one disk, mounted now at mountPoint: each is there,
// a regular file reached without following a link, with the recorded size
// and last-write time (to the two seconds a FAT volume keeps). With
// readThrough every copy is also read to its end and, where its digest is
// recorded, its content compared (a copy without one, of an earlier release,
// is only read: see WithoutDigest). The view follows: files by
// StepOverallProgress, bytes by ShowCopyProgress. A set stop flag ends the
// check after the copy at hand.
class CopyChecker {
public:
    CopyChecker(ProgressView& view, const CopyControl& control, bool readThrough,
                const VolumeTable& volumes = SystemVolumes());

    // copies: a list, or a run of one (a QList converts by itself).
    void CheckDisk(std::span<const RecordedCopy> copies, const QString& mountPoint);
    // Lets a window handle its events after each copy and each chunk read.
    void SetPump(std::function<void()> pump) { pump_ = std::move(pump); }

    int Checked() const { return checked_; }
    const QList<CopyFinding>& Findings() const { return findings_; }
    // Where the copies read through without a recorded digest lie.
    const QStringList& WithoutDigest() const { return withoutDigest_; }

private:
    // How many copies of one folder are looked up together at most.
    static constexpr qsizetype kLookedUpTogether = 256;

    // The folders below the target folder down to the copy, and its name last.
    QStringList PlaceParts(const RecordedCopy& copy) const;
    // Judges the copy at copyPath, name in folder, by what its lookup found.
    void JudgeCopy(const RecordedCopy& copy, const QString& copyPath, const Folder& folder,
                   const QByteArray& name, std::optional<struct stat> st, bool coarseTimes);
    QStringList FoldersOnDisk(const QString& destDir, const QString& mountPoint);

    ProgressView& view_;
    CopyControl control_;
    bool readThrough_;
    const VolumeTable& volumes_;
    FileSystemRules rules_; // of the disk being checked
    int checked_ = 0;
    QList<CopyFinding> findings_;
    QStringList withoutDigest_;
    std::unique_ptr<ThroughReader> reader_; // one buffer for every copy read
    std::function<void()> pump_;
    // Each recorded target folder's folders on the disk being checked.
    QHash<QString, QStringList> diskFolders_;
    // The folders of the copies before, kept open.
    FolderCache folderCache_;
    std::unique_ptr<EntryStatter> statter_;
};

} // namespace quorvel
