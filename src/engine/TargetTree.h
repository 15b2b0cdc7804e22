#pragma once

#include "platform/FileSystemRules.h"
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
    QSet<QByteArray> names;  // exact names in it, kept up to date by the copies
    bool namesExact = false; // names unread: its filesystem holds every name exactly
    bool tried = false;
    int error = 0;            // why it could not be opened
    bool taken = false;       // a folder whose name differs only in letter case holds its place
    bool nameRefused = false; // the target's filesystem does not take a name on its path
};

// The target folder and the mirror below it. Every step below the target
// folder is taken exactly: never through a link, never into a folder that a
// disk ignoring letter case only takes for ours, never to a name the disk's
// filesystem does not take.
class TargetTree {
public:
    explicit TargetTree(const QString& targetFolder) : path_(targetFolder) {}
    // The folder of the temporaries goes when it is empty.
    ~TargetTree();
    TargetTree(const TargetTree&) = delete;
    TargetTree& operator=(const TargetTree&) = delete;

    // Copies are made in a folder of their own beside the mirror, whose name
    // no source file or recorded copy can have: whatever an interrupted run
    // left there is a temporary file of this program, and nothing else on
    // the disk ever is.
    static constexpr char kTemporaryFolder[] = "Quorvel.Copying";

    // The target folder itself, made when missing.
    const Folder& Root();
    // The folder of the temporaries, made when missing; when first opened it
    // loses the files an interrupted copy left in it.
    const Folder& Temporaries();
    // The names the target's filesystem takes; every name when never set.
    void SetNameRules(const FileSystemRules& rules) { rules_ = rules; }
    // Opens folder (and its parents); false when it cannot be made or opened.
    bool Open(MirrorFolder& folder);

private:
    bool Step(const Folder& parent, QSet<QByteArray>& parentNames, bool parentExact,
              const QString& component, Folder& out, MirrorFolder& folder, bool& created);
    // The exact names of a folder that was there before, where a name found
    // in it may be another one (else only exact is set).
    static void ReadNames(const Folder& folder, QSet<QByteArray>& names, bool& exact);

    QString path_;
    Folder root_;
    QSet<QByteArray> rootNames_;
    bool rootNamesExact_ = false;
    bool rootTried_ = false;
    Folder temporaries_;
    bool temporariesTried_ = false;
    FileSystemRules rules_;
};

} // namespace quorvel
