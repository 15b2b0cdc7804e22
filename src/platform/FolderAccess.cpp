#include "platform/FolderAccess.h"

#include "platform/PathCodec.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

Result<void> CheckFolderWritable(const QString& folder) {
    const QByteArray path = EncodePath(folder);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return LastSystemError();
    if (!S_ISDIR(st.st_mode))
        return SystemError(ENOTDIR);
    // access() also answers EROFS for a read-only mount, for root as well.
    if (::access(path.constData(), W_OK | X_OK) != 0)
        return LastSystemError();
    return {};
}

// Kept for callers above until they move.
} // namespace quorvel
