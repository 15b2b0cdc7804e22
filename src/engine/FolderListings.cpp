#include "engine/FolderListings.h"

namespace quorvel {

void FolderListings::Keep(const QString& path, QList<ListedEntry> entries) {
    entries_ += entries.size();
    folders_.insert(path, std::move(entries));
}

bool FolderListings::Take(const QString& path, QList<ListedEntry>& entries) {
    const auto found = folders_.find(path);
    if (found == folders_.end())
        return false;
    entries = std::move(found.value());
    folders_.erase(found);
    entries_ -= entries.size();
    return true;
}

} // namespace quorvel
