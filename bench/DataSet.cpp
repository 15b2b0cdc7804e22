/*
 * Builds a file tree on disk from a seed for benchmark runs, then changes it. Generate draws every
 * choice from one std::mt19937_64 in a fixed order: parent folders, then for each file its folder,
 * its size and its content bytes. The order of the draws is part of the result, so reordering or
 * adding a draw changes every later name, size and byte. Touch and AddFiles each seed their own
 * generator and work on the path lists Generate kept. AddFiles extends files_, so later names keep
 * counting on. CountFilesBelow walks a tree with nftw and counts through a file-level counter that
 * its callback increments.
 */
#include "DataSet.h"

#include "platform/PathCodec.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::bench {

namespace {

// The message ends with the text for the current errno, so it describes whichever system call set
// errno last.
[[noreturn]] void Fail(const char* what, const QByteArray& path) {
    throw std::runtime_error(std::string(what) + " " + path.toStdString() + ": " +
                             std::strerror(errno));
}

// A number in [0, 1) from 53 random bits: the same on every standard library,
// unlike the library's own distributions.
double Unit(std::mt19937_64& random) {
    // Keeps the top 53 bits of the 64-bit draw and scales them by 2^-53. A draw of 0 gives 0, and
    // the largest result is (2^53 - 1) / 2^53, just below 1.
    return double(random() >> 11) * 0x1.0p-53;
}

// Inclusive at both ends: with low 10 and high 12 the draw is taken modulo 3, giving 10, 11 or 12.
// It expects high >= low.
qint64 Between(std::mt19937_64& random, qint64 low, qint64 high) {
    return low + qint64(random() % quint64(high - low + 1));
}

qint64 SizeOf(const DataSetShape& shape, std::mt19937_64& random) {
    if (!shape.logUniformSizes)
        return Between(random, shape.minSize, shape.maxSize);
    // Draws uniformly between the logarithms and then exponentiates, so each decade of sizes is
    // equally likely. With minSize 1 and maxSize 1,000,000, a size below 1,000 comes up about half
    // the time.
    const double low = std::log(double(shape.minSize));
    const double high = std::log(double(shape.maxSize));
    const qint64 size = qint64(std::llround(std::exp(low + Unit(random) * (high - low))));
    // The clamp catches rounding at the ends, where exp of a bound's logarithm can land just
    // outside the range.
    return std::clamp(size, shape.minSize, shape.maxSize);
}

// Names as users have them: mostly ASCII, some Chinese, a few extensions.
QByteArray FolderName(int index) {
    // Indexes 3, 10, 17 and so on (index % 7 == 3) get the non-ASCII name. Numbers are zero-padded
    // to three digits, so 5 gives "dir005", and names widen past 999.
    const QString name = index % 7 == 3
                             ? QStringLiteral("资料%1").arg(index, 3, 10, QLatin1Char('0'))
                             : QStringLiteral("dir%1").arg(index, 3, 10, QLatin1Char('0'));
    return EncodePath(name);
}

QByteArray FileName(int index) {
    static const char* const kExtensions[] = {".txt", ".jpg", ".docx", ".pdf", ".dat"};
    const QString number = QStringLiteral("%1").arg(index, 6, 10, QLatin1Char('0'));
    // Indexes 7, 17, 27 and so on get the non-ASCII .jpg name. The others take their extension by
    // index modulo 5, so 12 gives file000012.docx.
    if (index % 10 == 7)
        return EncodePath(QStringLiteral("照片") + number + QStringLiteral(".jpg"));
    return EncodePath(QStringLiteral("file") + number + QLatin1String(kExtensions[index % 5]));
}

void WriteFile(const QByteArray& path, qint64 size, std::time_t mtime, std::mt19937_64& random,
               std::vector<quint64>& buffer) {
    // O_EXCL makes an existing file an error instead of overwriting it.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail("cannot create", path);
    qint64 left = size;
    while (left > 0) {
        // Fills only as many 64-bit words as this chunk needs, rounded up. With 20 bytes left it
        // draws 3 words (24 bytes) and writes 20. The unused draws still advance the generator, so
        // later content depends on this file's size.
        const std::size_t words =
            std::size_t(std::min<qint64>(left, qint64(buffer.size() * 8)) + 7) / 8;
        for (std::size_t i = 0; i < words; ++i)
            buffer[i] = random();
        const std::size_t chunk = std::size_t(std::min<qint64>(left, qint64(words * 8)));
        const char* data = reinterpret_cast<const char*>(buffer.data());
        std::size_t done = 0;
        // write may take fewer bytes than asked, so this loops until the whole chunk is out and
        // retries on EINTR.
        while (done < chunk) {
            const ssize_t written = ::write(fd, data + done, chunk - done);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                ::close(fd);
                Fail("cannot write", path);
            }
            done += std::size_t(written);
        }
        left -= qint64(chunk);
    }
    // The times are set after the last write, because writing would move the modification time
    // again.
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = mtime;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    // A failing close is reported too, since a write error can first show up there.
    if (::futimens(fd, times) != 0 || ::close(fd) != 0)
        Fail("cannot finish", path);
}

// nftw gives its callback no user pointer, so the count lives here. CountFilesBelow resets it
// before each walk.
qint64 filesCounted = 0;

int CountRegular(const char*, const struct stat* st, int type, struct FTW*) {
    // Requiring FTW_F together with S_ISREG skips folders, links (FTW_PHYS reports them as links)
    // and other non-regular entries.
    if (type == FTW_F && S_ISREG(st->st_mode))
        ++filesCounted;
    return 0;
}

} // namespace

DataSet DataSet::Generate(const DataSetShape& shape, const QString& root, quint64 seed) {
    DataSet set;
    set.shape_ = shape;
    set.root_ = root;
    std::mt19937_64 random(seed);

    struct Node {
        QByteArray path;
        int depth;
    };
    // Index 0 is the root. The set's folders_ leaves the root out, so each folder's index there is
    // one lower than here.
    std::vector<Node> folders{{EncodePath(root), 0}};
    if (::mkdir(folders[0].path.constData(), 0755) != 0)
        Fail("cannot make", folders[0].path);
    // Every new folder goes below a random one that still has room above the
    // deepest level, the root included.
    std::vector<std::size_t> open{0};
    for (int i = 0; i < shape.folders; ++i) {
        // parent is used only to build node, before push_back. push_back can reallocate folders
        // and leave the reference dangling.
        const Node& parent = folders[open[std::size_t(random() % open.size())]];
        Node node{parent.path + '/' + FolderName(i), parent.depth + 1};
        if (::mkdir(node.path.constData(), 0755) != 0)
            Fail("cannot make", node.path);
        folders.push_back(node);
        set.folders_.push_back(node.path);
        // A folder at maxDepth is never chosen as a parent. With maxDepth 1, open stays {0}, so
        // every folder sits directly under the root.
        if (node.depth < shape.maxDepth)
            open.push_back(folders.size() - 1);
    }

    std::vector<quint64> buffer(32768); // 256 KiB
    set.files_.reserve(std::size_t(shape.files));
    for (int i = 0; i < shape.files; ++i) {
        // Files go into the made folders, never the root itself.
        const std::size_t folder =
            shape.folders > 0 ? 1 + std::size_t(random() % quint64(shape.folders)) : 0;
        const QByteArray path = folders[folder].path + '/' + FileName(i);
        const qint64 size = SizeOf(shape, random);
        // File i gets kFirstWriteTime plus i seconds, so the times are distinct and follow the
        // file numbers.
        WriteFile(path, size, kFirstWriteTime + i, random, buffer);
        set.files_.push_back(path);
        set.bytes_ += size;
    }
    return set;
}

int DataSet::Touch(double fraction, std::time_t when, quint64 seed) const {
    // Rounds the share to the nearest count and takes at least one. With 1000 files and fraction
    // 0.0004, 0.4 rounds to 0 and becomes 1.
    const std::size_t count =
        std::max<std::size_t>(1, std::size_t(std::llround(double(files_.size()) * fraction)));
    std::vector<std::size_t> order(files_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::mt19937_64 random(seed);
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is, so only the modification time changes.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = when;
    times[1].tv_nsec = 0;
    for (std::size_t i = 0; i < count && i < order.size(); ++i) {
        // A partial Fisher–Yates shuffle: step i swaps a random position among those not yet
        // chosen into place i, so no file is touched twice.
        std::swap(order[i], order[i + std::size_t(random() % (order.size() - i))]);
        const QByteArray& path = files_[order[i]];
        // AT_SYMLINK_NOFOLLOW sets the time on a link itself instead of on what it points to.
        if (::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
            Fail("cannot touch", path);
    }
    // On an empty set the loop does not run, and this answers 0 despite the minimum of one.
    return int(std::min(count, order.size()));
}

int DataSet::AddFiles(double fraction, std::time_t when, quint64 seed) {
    const std::size_t count =
        std::max<std::size_t>(1, std::size_t(std::llround(double(files_.size()) * fraction)));
    std::mt19937_64 random(seed);
    std::vector<quint64> buffer(32768);
    // The root is used only when no folders were made.
    const QByteArray root = EncodePath(root_);
    for (std::size_t i = 0; i < count; ++i) {
        // The generator numbers its files from 0 and every added file takes
        // the next number, so a name is never used twice.
        const QByteArray folder =
            folders_.empty() ? root : folders_[std::size_t(random() % folders_.size())];
        const QByteArray path = folder + '/' + FileName(int(files_.size()));
        const qint64 size = SizeOf(shape_, random);
        // Every added file gets when as its last-write time.
        WriteFile(path, size, when, random, buffer);
        files_.push_back(path);
        bytes_ += size;
    }
    return int(count);
}

qint64 CountFilesBelow(const QString& folder) {
    filesCounted = 0;
    // Lets nftw hold up to 32 descriptors open at once. A walk that fails answers -1 instead of a
    // partial count.
    if (::nftw(EncodePath(folder).constData(), CountRegular, 32, FTW_PHYS) != 0)
        return -1;
    return filesCounted;
}

} // namespace quorvel::bench
