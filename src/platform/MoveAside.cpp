/*
 * Renames within one filesystem without replacing anything. MoveWithoutReplacing tries an atomic
 * no-replace rename and otherwise checks the target before a plain rename. MoveAside calls it with
 * wanted, then with numbered names, stopping at the first free one or at any other error.
 */
#include "platform/MoveAside.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>

namespace quorvel {

Result<void> MoveWithoutReplacing(const Folder& from, const QByteArray& name, const Folder& to,
                                  const QByteArray& toName) {
    // Reports from's stored error when from is closed, otherwise to's error, otherwise EBADF.
    if (!from.IsOpen() || !to.IsOpen())
        return SystemError(!from.IsOpen() && from.Error() ? from.Error()
                           : to.Error()                   ? to.Error()
                                                          : EBADF);
    if (::renameat2(from.fd(), name.constData(), to.fd(), toName.constData(), RENAME_NOREPLACE) ==
        0)
        return {};
    // Only EINVAL or ENOSYS, which signal that the flag is unsupported, lead to the fallback;
    // every other error is returned.
    if (errno != EINVAL && errno != ENOSYS)
        return LastSystemError();
    // FUSE filesystems know no RENAME_NOREPLACE: a look first.
    if (to.Stat(toName))
        return SystemError(EEXIST);
    if (::renameat(from.fd(), name.constData(), to.fd(), toName.constData()) != 0)
        return LastSystemError();
    return {};
}

QByteArray NumberedName(const QByteArray& name, int number) {
    const QByteArray suffix = " (" + QByteArray::number(number) + ')';
    const qsizetype dot = name.lastIndexOf('.');
    // With no dot or only a leading one, the number goes at the end: ".bashrc" gives ".bashrc
    // (2)", while "a.tar.gz" gives "a.tar (2).gz".
    if (dot <= 0)
        return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

Result<QByteArray> MoveAside(const Folder& from, const QByteArray& name, const Folder& to,
                             const QByteArray& wanted) {
    constexpr int kMostNumbers = 10000;
    for (int number = 1; number <= kMostNumbers; ++number) {
        const QByteArray target = number == 1 ? wanted : NumberedName(wanted, number);
        const Result<void> moved = MoveWithoutReplacing(from, name, to, target);
        if (moved)
            return target;
        // ENOTEMPTY also counts as a taken name, because a plain rename onto a non-empty folder
        // answers it.
        if (moved.error().code() != EEXIST && moved.error().code() != ENOTEMPTY)
            return moved.error();
    }
    // After 10000 taken names the move gives up with EEXIST.
    return SystemError(EEXIST);
}

} // namespace quorvel
