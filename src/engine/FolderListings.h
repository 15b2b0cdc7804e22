#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <ctime>
#include <sys/types.h>

namespace quorvel {

// What a look at one entry of a source folder found: whether it is a
// folder as its listing says, and what a lookup found for anything else.
struct ListedEntry {
    QByteArray name;
    bool isFolder = false; // listed as one; not looked up
    bool found = false;    // the lookup answered (not for a listed folder)
    mode_t mode = 0;
    off_t size = 0;
    struct timespec mtime {};
};

// Source folders listed and looked up ahead of the walk, while the catalogue
// loads on its own thread: the walk takes a folder's entries from here
// instead of reading the folder again. A listing is what the folder held a
// moment before the walk came to it, as the walk's own is a moment before
// each copy; what a copy records is what it read. At most capacity entries
// are kept, a few dozen bytes each.
class FolderListings {
public:
    explicit FolderListings(qsizetype capacity) : capacity_(capacity) {}

    bool Full() const { return entries_ >= capacity_; }
    // How many entries may still be kept.
    qsizetype Room() const { return capacity_ - entries_; }
    // Keeps the entries of the folder at path (the walk's text of it).
    void Keep(const QString& path, QList<ListedEntry> entries);
    // The kept entries of the folder at path, forgotten here; false when
    // none were kept.
    bool Take(const QString& path, QList<ListedEntry>& entries);

private:
    QHash<QString, QList<ListedEntry>> folders_;
    qsizetype entries_ = 0;
    qsizetype capacity_;
};

} // namespace quorvel
