#include "platform/ProgramFolderLock.h"

#include "platform/InstanceLock.h"
#include "platform/PathCodec.h"

#include <QCryptographicHash>
#include <QDir>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quorvel {

ProgramFolderLock::~ProgramFolderLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

QString ProgramFolderLock::LockFilePath(const QString& folder) {
    const QString runtime = InstanceLock::UserRuntimeFolder();
    if (runtime.isEmpty() || folder.isEmpty())
        return {};
    // One name for every spelling of the folder.
    QByteArray key = EncodePath(QDir::cleanPath(folder));
    char resolved[PATH_MAX];
    if (::realpath(key.constData(), resolved))
        key = QByteArray(resolved);
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    return runtime + QStringLiteral("QuorvelBackup-folder-") +
           QString::fromLatin1(digest.left(16)) + QStringLiteral(".lock");
}

bool ProgramFolderLock::Acquire(const QString& folder) {
    if (fd_ >= 0)
        return true;
    const QString path = LockFilePath(folder);
    if (path.isEmpty())
        return false;
    const int fd = TryLockFile(path);
    if (fd < 0)
        return false;
    fd_ = fd;
    return true;
}

} // namespace quorvel
