/*
 * Opens the target folder and the mirror folders below it only when needed, one name at a time,
 * refusing names the filesystem rules reject and names a disk that ignores letter case would match
 * to a different entry. Root and Temporaries are each tried once and then kept. Open first opens a
 * MirrorFolder's parent chain, then Step takes each of its own path components, making what is
 * missing. Name sets read by ReadNames stand in for exact look-ups where the filesystem does not
 * hold names exactly, and they grow as folders are made.
 */
#include "engine/TargetTree.h"

#include "platform/CopyFileAt.h"
#include "platform/PathCodec.h"

#include <cerrno>

namespace quorvel {

const Folder& TargetTree::Root() {
    if (!rootTried_) {
        rootTried_ = true;
        root_ = Folder::Make(path_);
        if (root_.IsOpen())
            ReadNames(root_, rootNames_, rootNamesExact_);
    }
    return root_;
}

TargetTree::~TargetTree() {
    if (temporaries_.IsOpen()) {
        // The handle is let go first so that the folder can be removed; RemoveEmptyFolder is
        // called only if the folder was ever opened.
        temporaries_ = Folder();
        RemoveEmptyFolder(root_, QByteArray(kTemporaryFolder));
    }
}

const Folder& TargetTree::Temporaries() {
    if (!temporariesTried_) {
        temporariesTried_ = true;
        if (Root().IsOpen())
            temporaries_ = root_.MakeChild(QByteArray(kTemporaryFolder));
        // Only this program writes here, and no copy is in progress yet.
        for (const QByteArray& name : temporaries_.Names())
            temporaries_.RemoveFile(name);
    }
    return temporaries_;
}

void TargetTree::ReadNames(const Folder& folder, QSet<QByteArray>& names, bool& exact) {
    // Listing a folder costs more than the looks it saves where the
    // filesystem cannot take one name for another.
    exact = folder.HoldsNamesExactly();
    if (exact)
        return;
    for (const QByteArray& name : folder.Names())
        names.insert(name);
}

bool TargetTree::Step(const Folder& parent, QSet<QByteArray>& parentNames, bool parentExact,
                      const QString& component, Folder& out, MirrorFolder& folder, bool& created) {
    created = false;
    int& error = folder.error;
    bool& taken = folder.taken;
    const QByteArray name = EncodePath(component);
    if (name == "." || name == "..") {
        error = EINVAL;
        return false;
    }
    if (!rules_.AcceptsName(name)) {
        folder.nameRefused = true;
        error = EINVAL;
        return false;
    }
    // An exact name already known, or any stat hit where names are exact, is an existing folder.
    // Where names are not exact, a stat hit without an exact match is some other entry differing
    // only in letter case.
    if (parentNames.contains(name) || (parentExact && parent.Stat(name))) {
        out = parent.Child(name);
    } else if (!parentExact && parent.Stat(name)) {
        // The disk takes the name for another one it holds.
        taken = true;
        error = EEXIST;
        return false;
    } else {
        out = parent.MakeChild(name, &created);
        if (out.IsOpen())
            parentNames.insert(name);
    }
    if (!out.IsOpen()) {
        error = out.Error();
        return false;
    }
    return true;
}

bool TargetTree::Open(MirrorFolder& folder) {
    if (folder.folder.IsOpen())
        return true;
    if (folder.tried)
        return false;
    folder.tried = true;
    const Folder* parent = nullptr;
    QSet<QByteArray>* parentNames = nullptr;
    bool parentExact = false;
    if (folder.parent) {
        if (!Open(*folder.parent)) {
            folder.error = folder.parent->error;
            folder.taken = folder.parent->taken;
            folder.nameRefused = folder.parent->nameRefused;
            return false;
        }
        parent = &folder.parent->folder;
        parentNames = &folder.parent->names;
        parentExact = folder.parent->namesExact;
    } else {
        if (!Root().IsOpen()) {
            folder.error = Root().Error();
            return false;
        }
        parent = &root_;
        parentNames = &rootNames_;
        parentExact = rootNamesExact_;
    }
    // The folders between the parent and this one are passed through; their
    // names are read only to take each step exactly.
    Folder current;
    QSet<QByteArray> currentNames;
    bool currentExact = false;
    bool created = false;
    for (qsizetype i = 0; i < folder.path.size(); ++i) {
        const Folder& from = i == 0 ? *parent : current;
        QSet<QByteArray>& fromNames = i == 0 ? *parentNames : currentNames;
        const bool fromExact = i == 0 ? parentExact : currentExact;
        Folder next;
        if (!Step(from, fromNames, fromExact, folder.path.at(i), next, folder, created))
            return false;
        current = std::move(next);
        currentNames.clear();
        currentExact = false;
        // A folder just made is empty, so its names are not read; its empty set and false
        // exactness lead the next Step to make the child.
        if (!created && i + 1 < folder.path.size())
            ReadNames(current, currentNames, currentExact);
    }
    folder.folder = std::move(current);
    // Only the final folder keeps its names, for the copies into it to check and extend.
    if (!created)
        ReadNames(folder.folder, folder.names, folder.namesExact);
    return true;
}

} // namespace quorvel
