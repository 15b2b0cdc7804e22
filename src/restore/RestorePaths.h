#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// Where a file goes when it is restored under a folder: base + "Disk" + the
// first character of the path's first component (the drive letter of the
// Windows form; nothing for an absolute path here) + separator, then the
// path's further components. Base ends with the separator:
// ("/r/", "/home/u/a.txt") gives /r/Disk/home/u/a.txt, and
// ("D:\Restore\", "C:\Docs\a.txt", '\') gives D:\Restore\DiskC\Docs\a.txt.
QString RestoreTargetPath(const QString& base, const QString& sourcePath,
                          QChar separator = QLatin1Char('/'));

// The components of a recorded source path (split at every separator, the
// empty first one of an absolute path included) when it can be restored
// safely: no component after the first is empty, none is "." or "..", none
// holds a NUL character, and a file name ends it. With absolute set the path
// must begin with the separator. Nothing for a path that fails any of these;
// a catalogue rebuilt from a foreign disk can hold such paths.
std::optional<QStringList> RestorableComponents(const QString& sourcePath, bool absolute,
                                                QChar separator = QLatin1Char('/'));

} // namespace quorvel
