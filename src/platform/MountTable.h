#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace quorvel {

// One line of /proc/self/mountinfo.
struct MountEntry {
    quint64 mountId = 0;
    quint32 major = 0;
    quint32 minor = 0;
    QString root;       // the part of the filesystem mounted here
    QString mountPoint; // without a trailing "/" (except "/")
    QString fsType;
    QString source;
};

// Parses the text of a mountinfo file; octal escapes (\040 …) are undone.
QList<MountEntry> ParseMountInfo(const QByteArray& text);

// The current process's mounts, in the kernel's order.
QList<MountEntry> ReadMountTable();

// The id of the mount a path lies on (statx STATX_MNT_ID), or 0.
quint64 MountIdOfPath(const QString& path);

} // namespace quorvel
