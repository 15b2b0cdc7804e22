#include "FileOps.h"

#include "platform/PathCodec.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

qint64 FileSize64(const QString& path) {
    struct stat st {};
    if (::stat(EncodePath(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_size);
}

int RemoveFile(const QString& path) {
    const QByteArray bytes = EncodePath(path);
    struct stat st {};
    if (::lstat(bytes.constData(), &st) != 0)
        return 0;
    // Read-only means nothing to unlink on Linux; the attribute step is
    // making the file writable for its owner.
    if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0 &&
        ::chmod(bytes.constData(), (st.st_mode & 07777) | S_IWUSR) != 0)
        return 2;
    if (::unlink(bytes.constData()) != 0)
        return errno == ENOENT ? 0 : 1;
    return 0;
}

} // namespace quorvel
