#pragma once

#include "platform/Folder.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <map>

namespace quorvel {

// Folders below one root kept open between files. Files handled in path
// order mostly share their folder with the file before, so a walk from the
// root for each file costs an open, a close and, when making, a failed
// mkdirat per level for nothing: the deepest folder on the way that is open
// already is the start instead. Only folders reached are kept, a failed
// step never; a few dozen descriptors at most.
class FolderCache {
public:
    explicit FolderCache(std::size_t capacity = 32);

    // The folder reached from root by components (path texts), one step at a
    // time as Folder::Descend, made on the way when make is set. The answer
    // lives until the next call or Clear(); a closed one tells the error.
    // made, when given, tells whether this cache made the folder or one
    // above it below root (as far as the folders it still holds know).
    const Folder& Reach(const Folder& root, const QStringList& components, bool make,
                        bool* made = nullptr);
    // Forgets every folder (another root, or folders that may have moved).
    void Clear();

private:
    struct Entry {
        Folder folder;
        quint64 used = 0;
        bool made = false;
    };
    void Keep(const QString& key, Folder folder, bool made);

    std::size_t capacity_;
    quint64 clock_ = 0;
    std::map<QString, Entry> open_;
    Folder spare_; // a failed step's answer, or the root's own copy
};

} // namespace quorvel
