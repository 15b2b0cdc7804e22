/*
 * Reads source folders ahead of the walk into a hash keyed by the walk's path text, keeping no
 * more than capacity_ entries in all. List reads a folder's names and looks up every entry not
 * listed as a folder in one batch through the statter. ListTree descends from a folder, reusing
 * listings already kept. Find only reads a listing, while Take removes it and gives its entries'
 * room back.
 */
#include "engine/FolderListings.h"

#include "catalogue/BackupPaths.h"
#include "platform/EntryStatter.h"
#include "platform/Folder.h"
#include "platform/PathCodec.h"

#include <optional>
#include <sys/stat.h>
#include <vector>

namespace quorvel {

bool FolderListings::List(const Folder& folder, const QString& path, EntryStatter& statter) {
    FolderEntries entries(folder);
    if (!entries.IsOpen())
        return false;
    QList<ListedEntry> listed;
    QList<QByteArray> lookups;
    FolderEntries::Entry entry;
    while (entries.Next(entry)) {
        // Room is checked per entry against what is left. For example, with capacity 1000 and 990
        // kept, the eleventh entry of this folder fails the whole listing and nothing of it is
        // kept.
        if (listed.size() >= capacity_ - entries_)
            return false;
        ListedEntry kept;
        // Only DT_DIR counts as a folder here; any other type, DT_UNKNOWN included, is looked up,
        // and IsFolder can still be true from the looked-up mode.
        kept.isFolder = entry.type == DT_DIR;
        kept.name = std::move(entry.name);
        if (!kept.isFolder)
            lookups.append(kept.name);
        listed.append(std::move(kept));
    }
    // The answers come back in the order of lookups, so looked steps through them in step with the
    // non-folder entries and skips the folders.
    std::vector<std::optional<struct stat>> stats;
    statter.Stat(folder, lookups, stats);
    qsizetype looked = 0;
    for (ListedEntry& kept : listed) {
        if (kept.isFolder)
            continue;
        // A failed lookup is left for the walk to make again and say why.
        const std::optional<struct stat>& st = stats[std::size_t(looked++)];
        if (!st)
            continue;
        kept.found = true;
        kept.mode = st->st_mode;
        kept.size = st->st_size;
        kept.mtime = st->st_mtim;
    }
    entries_ += listed.size();
    folders_.insert(path, std::move(listed));
    return true;
}

void FolderListings::ListTree(const Folder& folder, const QString& path, EntryStatter& statter,
                              const std::function<bool()>& wanted) {
    // A folder already kept is not listed again, and wanted() is asked before any work is done.
    if (!wanted() || (!folders_.contains(path) && !List(folder, path, statter)))
        return;
    const QList<ListedEntry> listed = folders_.value(path);
    for (const ListedEntry& entry : listed) {
        if (!entry.IsFolder())
            continue;
        if (!wanted())
            return;
        const Folder sub = folder.Child(entry.name);
        if (sub.IsOpen())
            ListTree(sub, JoinPath(path, DecodePath(entry.name)), statter, wanted);
    }
}

const QList<ListedEntry>* FolderListings::Find(const QString& path) const {
    const auto found = folders_.constFind(path);
    return found == folders_.cend() ? nullptr : &found.value();
}

bool FolderListings::Take(const QString& path, QList<ListedEntry>& entries) {
    const auto found = folders_.find(path);
    if (found == folders_.end())
        return false;
    entries = std::move(found.value());
    folders_.erase(found);
    // Taking a listing frees its entries' room, so Full can turn false again.
    entries_ -= entries.size();
    return true;
}

} // namespace quorvel
