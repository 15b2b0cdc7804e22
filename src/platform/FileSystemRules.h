#pragma once

#include "platform/MountTable.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <ctime>

namespace quorvel {

// The filesystems whose limits a backup has to know.
enum class FileSystemFamily {
    Other, // no limit the program knows of
    Fat,   // FAT12/16/32: files below 4 GiB, times in two-second steps from 1980 to 2107
    Exfat, // times from 1980 to 2107
};

// What a filesystem can hold: the largest file, the names and the times.
struct FileSystemRules {
    FileSystemFamily family = FileSystemFamily::Other;
    // A file renamed into another folder keeps its times there. Known only
    // of the common local filesystems: fusefat, for one, stamps a renamed
    // file with the current time.
    bool renameKeepsTimes = false;

    // The largest file it holds in bytes; -1 when there is no such limit.
    qint64 LargestFile() const;
    // Whether name can be a file or folder name on it (FAT and exFAT refuse
    // control characters and " * / : < > ? \ |).
    bool AcceptsName(const QByteArray& name) const;
    // Whether a last-write time (UTC seconds) is kept to the second: FAT and
    // exFAT hold only local times from 1980 to 2107, FAT only even seconds.
    bool KeepsTime(std::time_t seconds) const;
};

// The family of a filesystem type as the mount table or blkid names it
// ("vfat", "msdos", "exfat" …).
FileSystemFamily FileSystemFamilyOf(const QString& type);

// The rules of the filesystem mounted there (a fuseblk mount is asked of
// blkid for its real type).
FileSystemRules FileSystemRulesOf(const MountEntry& mount);

} // namespace quorvel
