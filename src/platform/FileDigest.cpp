/*
 * Opens the file without following a final link and refuses anything but a regular file with
 * EINVAL. It then reads the file in 256 KiB chunks into a ContentDigest until a read returns 0.
 * Every error path closes the descriptor before it returns.
 */
#include "platform/FileDigest.h"

#include "platform/ContentDigest.h"
#include "platform/FileOps.h"
#include "platform/PathCodec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvel {

Result<QByteArray> DigestOfFile(const QString& path) {
    const int fd =
        ::open(EncodePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return LastSystemError();
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const SystemError error = LastSystemError();
        ::close(fd);
        return error;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return SystemError(EINVAL);
    }
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    ContentDigest digest;
    std::vector<char> buffer(std::size_t(1) << 18);
    for (;;) {
        const Result<qsizetype> n = ReadSome(fd, buffer.data(), qsizetype(buffer.size()));
        if (!n) {
            ::close(fd);
            return n.error();
        }
        if (*n == 0)
            break;
        digest.Add(buffer.data(), std::size_t(*n));
    }
    ::close(fd);
    return digest.Result();
}

} // namespace quorvel
