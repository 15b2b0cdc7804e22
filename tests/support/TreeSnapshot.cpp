/*
 * Reads files by their path bytes into comparable states, so tests can compare a tree's files,
 * times and contents before and after a run.
 */
#include "TreeSnapshot.h"

#include "BackupBench.h"
#include "TestVolumes.h"
#include "platform/PathCodec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::test {

FileState ReadFileState(const QString& path) {
    FileState state;
    const QByteArray bytes = EncodePath(path);
    struct stat st {};
    // A path that cannot be stat'ed keeps the defaults (mtime -1, not regular), so a missing file
    // never equals an empty one.
    if (::lstat(bytes.constData(), &st) != 0)
        return state;
    state.mtime = st.st_mtim.tv_sec;
    state.regular = S_ISREG(st.st_mode);
    if (!state.regular)
        return state;
    // O_NOFOLLOW refuses a link swapped in after lstat; if open fails, the state stays regular
    // with empty content.
    const int fd = ::open(bytes.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    char buffer[65536];
    ssize_t n;
    while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        state.content.append(buffer, n);
    if (fd >= 0)
        ::close(fd);
    return state;
}

QMap<QString, FileState> SnapshotTree(const QString& folder, SnapshotKeys keys) {
    QMap<QString, FileState> files;
    for (const QString& relative : FilesBelow(folder)) {
        const QString path = folder + QLatin1Char('/') + relative;
        files.insert(keys == SnapshotKeys::Relative ? relative : path, ReadFileState(path));
    }
    return files;
}

void RemoveTree(const QString& folder) {
    Run(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("--"), folder});
}

void StampHoursAfter2020(const QString& path, int hours) {
    // The qint64 cast keeps hours*3600 from overflowing int; 25 hours gives 2020-01-02 01:00.
    SetMtime(path, QDateTime(QDate(2020, 1, 1), QTime(0, 0)).addSecs(qint64(hours) * 3600));
}

} // namespace quorvel::test
