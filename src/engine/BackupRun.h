#pragma once

#include "engine/BackupOutcome.h"
#include "engine/BackupTask.h"
#include "engine/CopyControl.h"
#include "engine/FolderListings.h"
#include "engine/RecordedTimesLoad.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <future>
#include <memory>

namespace quorvel {

class CatalogueQuery;
class CopyRoots;
class EntryStatter;
class Folder;
class RecordGroups;
struct TaskTally;

// Where a task goes after a pass, with the numbers the program has always
// used for them.
enum class PassResult {
    AllWell = 0,
    TargetFull = 1,
    NewPlace = 2, // the user named a new backup place: run another pass
    TargetUnavailable = 3,
    Stop = -1, // the user stopped at the full-disk question
};

// How a pass ended.
struct PassOutcome {
    // False when it did not get past the target and source checks.
    bool ran = false;
    PassResult result = PassResult::AllWell;
    // Why the pass ended short: a check it failed, or a full or vanished
    // target with nobody naming a new place. Completed otherwise.
    TaskEnding ending = TaskEnding::Completed;
};

// When the sources' folders are listed and looked up ahead of the walk:
// while the catalogue loads (the program), or always or never (tests that
// need one way or the other).
enum class ListingAheadRule { WhileLoading, Always, Never };

// One pass of a backup task: the target disk identified and registered, the
// sources counted, the catalogue's records loaded, every enabled source
// walked, failed files retried and the disk's statistics updated.
class BackupRun {
public:
    BackupRun(BackupEnvironment& environment, const CopyControl& control, CatalogueQuery& query,
              const QDateTime& start, TaskTally& tally);

    PassOutcome RunBackupPass();

    // How many source entries are listed ahead of the walk at most (about
    // a hundred bytes each).
    static constexpr qsizetype kListedAhead = 65536;
    // For every pass from now on in this process.
    static void SetListingAheadRule(ListingAheadRule rule);
    // Whether folders are listed ahead now; meanwhile: while the catalogue
    // is checked or loaded.
    static bool ListingWanted(bool meanwhile);
    // The folders listed before the pass began (while the catalogue was
    // checked), for its walk.
    void StartWith(FolderListings&& listed) { listings_ = std::move(listed); }
    // The catalogue's records, being read since before the pass began.
    void LoadFrom(std::unique_ptr<RecordedTimesLoad> loading) { loading_ = std::move(loading); }

private:
    // The target folder on the disk the settings name, wherever it is
    // mounted now (the settings follow); false when it is not set or found.
    bool FindTarget(PassOutcome& outcome);
    // False, with the pass ended, when the target holds a catalogue copy
    // that is not this catalogue's.
    bool TargetCopyIsOurs(PassOutcome& outcome);
    // Folders listed and looked up ahead of the walk while the catalogue
    // loads; none once it has loaded or the listings are full.
    struct ListingAhead {
        FolderListings& listings;
        EntryStatter& statter;
        const std::atomic<bool>& loaded;
        bool Wanted() const;
    };
    // Counts the regular files below folder (the walk's text of it is
    // path), from its listing where there is one, listing what it can ahead.
    void CountFolder(const Folder& folder, const QString& path, int& counter,
                     const ListingAhead* ahead);
    // Waits for a load of the recorded times the pass no longer needs.
    void EndLoading(RecordedTimesLoad& loading);
    // The versions older than the settings keep them, removed.
    void PruneByAge(CopyRoots& roots, const QString& vol);
    PassResult AskForNewTarget(bool full, RecordGroups& records);
    void FailPass(const QString& logLine, const QString& popup);
    void LogStamped(const QString& message);

    BackupEnvironment& env_;
    CopyControl control_;
    CatalogueQuery& query_;
    QDateTime start_;
    TaskTally& tally_;
    FolderListings listings_{kListedAhead};
    std::unique_ptr<RecordedTimesLoad> loading_;
};

// Whether the disk the settings name is mounted where they say.
bool TargetStillThere(const BackupEnvironment& environment);

} // namespace quorvel
