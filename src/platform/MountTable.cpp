/*
 * ReadMountTable reads /proc/self/mountinfo whole and ParseMountInfo turns each line into a
 * MountEntry. The lone "-" field locates the filesystem type and source behind the variable
 * optional fields. Text fields pass through Unescape and then DecodePath, so names that are not
 * UTF-8 survive. MountIdOfPath gives the id that matches an entry's mountId.
 */
#include "platform/MountTable.h"

#include "platform/PathCodec.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace quorvel {

namespace {

// mountinfo escapes space, tab, newline and backslash as \ooo.
QByteArray Unescape(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // An escape is a backslash plus three octal digits, the first 0-3 so the value fits a
        // byte: "\040" becomes a space. Anything else, including a backslash too near the end, is
        // copied as is.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3') {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}

} // namespace

QList<MountEntry> ParseMountInfo(const QByteArray& text) {
    QList<MountEntry> mounts;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // id parent major:minor root mountpoint options [optional…] - type source superoptions
        const qsizetype dash = fields.indexOf("-");
        // Skips empty or short lines, lines whose "-" is missing or sits among the first six
        // fields, and lines lacking a source after the type.
        if (fields.size() < 6 || dash < 6 || dash + 2 >= fields.size())
            continue;
        MountEntry entry;
        entry.mountId = fields[0].toULongLong();
        const QList<QByteArray> device = fields[2].split(':');
        // A device field not of the form "major:minor" leaves both numbers 0.
        if (device.size() == 2) {
            entry.major = device[0].toUInt();
            entry.minor = device[1].toUInt();
        }
        entry.root = DecodePath(Unescape(fields[3]));
        entry.mountPoint = DecodePath(Unescape(fields[4]));
        entry.fsType = DecodePath(Unescape(fields[dash + 1]));
        entry.source = DecodePath(Unescape(fields[dash + 2]));
        mounts.append(entry);
    }
    return mounts;
}

QList<MountEntry> ReadMountTable() {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseMountInfo(file.readAll());
}

quint64 MountIdOfPath(const QString& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, EncodePath(path).constData(), AT_NO_AUTOMOUNT, STATX_MNT_ID, &info) != 0)
        return 0;
    // Answers 0 both when statx fails and when the kernel did not fill in the mount id.
    return (info.stx_mask & STATX_MNT_ID) ? info.stx_mnt_id : 0;
}

} // namespace quorvel
