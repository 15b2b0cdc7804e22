#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace quorvel {

// Path texts of the backup layout: where the walk puts a copy below the
// target folder, as the engine writes it and the restore and the migration
// read it back. The separator is a parameter so the
// Windows-style forms stay testable; the program passes '/'.

// Every separator ends the component collected so far, even an empty one;
// the text after the last separator counts only when not empty.
// "/home/u/a" gives "", "home", "u", "a".
QStringList SplitPath(const QString& path, QChar separator = QLatin1Char('/'));

// A source file's place below the target folder: "BackupDisk" + drive letter
// (none here) + the path: /home/u/a.txt gives BackupDisk/home/u/a.txt.
QString BackupDiskPathOf(const QString& filePath, QChar separator = QLatin1Char('/'));

// The place below the target folder under which the walk puts a source
// folder's own subfolder: /home/u/docs gives BackupDisk/home/u/.
QString BackupDiskFolderOf(const QString& folder, QChar separator = QLatin1Char('/'));

// The folder below the target folder that holds older copies: one folder
// per task, named after the task's start, with the same layout as the
// mirror below it.
inline constexpr char16_t kVersionsFolder[] = u"Quorvel.Versions";

// The folder below the target folder that holds copies a check found
// damaged, each at its place below the target: kept, never deleted, while
// the next backup copies the file again.
inline constexpr char16_t kDamagedFolder[] = u"Quorvel.Damaged";

// The folder below the target folder of the older copies made by the task
// that started at backupTime (the catalogue text 'yyyy-mm-dd hh:nn:ss'):
// "Quorvel.Versions/2026-12-14 08.13.31". Empty when backupTime is not a
// catalogue date-time.
QString VersionFolderOf(const QString& backupTime, QChar separator = QLatin1Char('/'));

// A copy's place below the target folder: the mirror's (BackupDiskPathOf)
// for the newest copy of its path on its disk, else the same path below
// the versions folder of the copy's own task.
QString StoredPathOf(const QString& filePath, bool newestOnDisk, const QString& backupTime,
                     QChar separator = QLatin1Char('/'));

// folder + separator + name, without doubling the separator of a root ("/").
QString JoinPath(const QString& folder, const QString& name, QChar separator = QLatin1Char('/'));

// The last component of a path: the text after its last separator (or colon
// for the Windows form).
QString LastComponent(const QString& path, QChar separator = QLatin1Char('/'));

} // namespace quorvel
