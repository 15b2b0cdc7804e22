#include "platform/FolderAccess.h"

#include "platform/PathCodec.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

int FolderWriteError(const QString& folder) {
    const QByteArray path = EncodePath(folder);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    // access() also answers EROFS for a read-only mount, for root as well.
    return ::access(path.constData(), W_OK | X_OK) == 0 ? 0 : errno;
}

} // namespace quorvel
