#pragma once

#include "platform/Folder.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

namespace quorvel {

// One folder of the mirror on the target, opened (and made) only when the
// walk first copies a file into it.
struct MirrorFolder {
    MirrorFolder* parent = nullptr; // null: the path starts at the target folder
    QStringList path;               // below the parent: one name, or several
    const Folder* source = nullptr; // the source folder it mirrors, while it is open
    Folder folder;
    QSet<QByteArray> names; // exact names in it, kept up to date by the copies
    bool tried = false;
    int error = 0;      // why it could not be opened
    bool taken = false; // a folder whose name differs only in letter case holds its place
};

// The target folder and the mirror below it. Every step below the target
// folder is taken exactly: never through a link, never into a folder that a
// disk ignoring letter case only takes for ours, and each folder, when first
// opened, loses the temporary files an interrupted copy left in it.
class TargetTree {
public:
    explicit TargetTree(const QString& targetFolder) : path_(targetFolder) {}

    // The target folder itself, made when missing.
    const Folder& Root();
    // Opens folder (and its parents); false when it cannot be made or opened.
    bool Open(MirrorFolder& folder);
    // Flushes what was written to the target's filesystem.
    bool Sync();

private:
    bool Step(const Folder& parent, QSet<QByteArray>& parentNames, const QString& component,
              Folder& out, int& error, bool& taken, bool& created);
    static void ReadNames(const Folder& folder, const Folder* source, QSet<QByteArray>& names);

    QString path_;
    Folder root_;
    QSet<QByteArray> rootNames_;
    bool rootTried_ = false;
};

} // namespace quorvel
