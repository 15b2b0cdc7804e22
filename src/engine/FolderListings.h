#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <ctime>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

namespace quorvel {

class EntryStatter;
class Folder;

// What a look at one entry of a source folder found: whether it is a
// folder as its listing says, and what a lookup found for anything else.
struct ListedEntry {
    QByteArray name;
    bool isFolder = false; // listed as one; not looked up
    bool found = false;    // the lookup answered (not for a listed folder)
    mode_t mode = 0;
    off_t size = 0;
    struct timespec mtime {};

    bool IsFolder() const { return isFolder || (found && S_ISDIR(mode)); }
    bool IsFile() const { return found && S_ISREG(mode); }
};

// Source folders listed and looked up ahead of the walk, while the catalogue
// is checked and loaded on threads of their own: the walk takes a folder's
// entries from here instead of reading the folder again. A listing is what
// the folder held a moment before the walk came to it, as the walk's own is
// a moment before each copy; what a copy records is what it read. At most
// capacity entries are kept, about a hundred bytes each.
class FolderListings {
public:
    explicit FolderListings(qsizetype capacity) : capacity_(capacity) {}

    bool Full() const { return entries_ >= capacity_; }
    // Lists the folder (the walk's text of it is path) and looks up its
    // entries on two threads; false, with nothing kept, when it cannot be
    // read or holds more entries than there is room for.
    bool List(const Folder& folder, const QString& path, EntryStatter& statter);
    // Lists the folders from folder down, as long as wanted() says so.
    void ListTree(const Folder& folder, const QString& path, EntryStatter& statter,
                  const std::function<bool()>& wanted);
    // The kept entries of the folder at path; nullptr when none are kept.
    const QList<ListedEntry>* Find(const QString& path) const;
    // The same, forgotten here; false when none were kept.
    bool Take(const QString& path, QList<ListedEntry>& entries);

private:
    QHash<QString, QList<ListedEntry>> folders_;
    qsizetype entries_ = 0;
    qsizetype capacity_;
};

} // namespace quorvel
