/*
 * Moves and removes regular files through open folder descriptors. MoveFileNoReplace relies on
 * renameat2 to refuse an existing target, and looks first when the filesystem rejects that flag.
 * The Below functions descend from a root to each parent folder and encode the last component with
 * EncodePath. RemoveFileBelow then climbs back up, removing folders left empty.
 */
#include "platform/FileMoves.h"

#include "platform/CopyFileAt.h"
#include "platform/PathCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>

namespace quorvel {

Result<void> MoveFileNoReplace(const Folder& from, const QByteArray& name, const Folder& to,
                               const QByteArray& toName) {
    // A folder that did not open tells why (ENOENT: the file is not there).
    if (!from.IsOpen())
        return SystemError(from.Error() ? from.Error() : EBADF);
    if (!to.IsOpen())
        return SystemError(to.Error() ? to.Error() : EBADF);
    const std::optional<struct stat> st = from.Stat(name);
    if (!st)
        return LastSystemError();
    if (S_ISDIR(st->st_mode))
        return SystemError(EISDIR);
    if (!S_ISREG(st->st_mode))
        return SystemError(ELOOP);
    // With RENAME_NOREPLACE the check and the move are one step: an existing toName fails with
    // EEXIST.
    if (::renameat2(from.fd(), name.constData(), to.fd(), toName.constData(), RENAME_NOREPLACE) ==
        0)
        return {};
    const int error = errno;
    // Only EINVAL and ENOSYS mean the flag is unsupported; any other error, EEXIST among them, is
    // returned as it is.
    if (error != EINVAL && error != ENOSYS)
        return SystemError(error);
    // FUSE filesystems know no RENAME_NOREPLACE: the name is looked at first.
    if (to.Stat(toName))
        return SystemError(EEXIST);
    if (::renameat(from.fd(), name.constData(), to.fd(), toName.constData()) != 0)
        return LastSystemError();
    return {};
}

Result<void> MoveFileBelow(const Folder& root, const QStringList& fromPlace,
                           const QStringList& toPlace) {
    if (fromPlace.isEmpty() || toPlace.isEmpty())
        return SystemError(EINVAL);
    // For ["a","b","f"], mid gives the folders ["a","b"] and last() gives the name "f".
    const Folder from = root.Descend(fromPlace.mid(0, fromPlace.size() - 1), false);
    const Folder to = root.Descend(toPlace.mid(0, toPlace.size() - 1), false);
    if (!from.IsOpen())
        return SystemError(from.Error() ? from.Error() : EBADF);
    if (!to.IsOpen())
        return SystemError(to.Error() ? to.Error() : EBADF);
    const QByteArray name = EncodePath(fromPlace.last());
    const QByteArray toName = EncodePath(toPlace.last());
    const std::optional<struct stat> source = from.Stat(name);
    // A missing source gives ENOENT; a folder or link gives ELOOP.
    if (!source || !S_ISREG(source->st_mode))
        return SystemError(source ? ELOOP : ENOENT);
    // A regular file at the target is replaced by renameat below; a folder or link there gives
    // EEXIST instead.
    if (const std::optional<struct stat> there = to.Stat(toName); there && !S_ISREG(there->st_mode))
        return SystemError(EEXIST);
    if (::renameat(from.fd(), name.constData(), to.fd(), toName.constData()) != 0)
        return LastSystemError();
    return {};
}

std::optional<struct stat> StatFileBelow(const Folder& root, const QStringList& components) {
    if (components.isEmpty())
        return std::nullopt;
    const Folder folder = root.Descend(components.mid(0, components.size() - 1), false);
    const std::optional<struct stat> st = folder.Stat(EncodePath(components.last()));
    if (!st || !S_ISREG(st->st_mode))
        return std::nullopt;
    return st;
}

bool RemoveFileBelow(const Folder& root, const QStringList& components, qsizetype keep) {
    // Anything but a regular file is left alone and answered false.
    if (components.isEmpty() || !StatFileBelow(root, components))
        return false;
    const qsizetype folders = components.size() - 1;
    if (!root.Descend(components.mid(0, folders), false).RemoveFile(EncodePath(components.last())))
        return false;
    // For ["a","b","f"], keep 0 removes b and then a; keep 1 removes only b. A folder that is not
    // removed stops the climb, because its parents still hold it.
    for (qsizetype depth = folders; depth > keep; --depth) {
        const Folder parent = root.Descend(components.mid(0, depth - 1), false);
        if (!RemoveEmptyFolder(parent, EncodePath(components.at(depth - 1))))
            break;
    }
    return true;
}

} // namespace quorvel
