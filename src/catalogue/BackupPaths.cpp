/*
 * Turns source paths into the path texts of the backup layout below a target folder. StoredPathOf
 * joins the mirror path from BackupDiskPathOf to the per-task folder from VersionFolderOf for
 * older copies, and the mirror and folder forms fall back on SplitPath when the quick form does
 * not apply.
 */
#include "catalogue/BackupPaths.h"

#include "catalogue/CatalogueTime.h"

namespace quorvel {

QStringList SplitPath(const QString& path, QChar separator) {
    QStringList components;
    QString current;
    for (const QChar c : path) {
        if (c == separator) {
            components.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // A trailing separator adds no empty component, while a leading one gives an empty first
    // component, so an absolute path's first entry is empty.
    if (!current.isEmpty())
        components.append(current);
    return components;
}

QString BackupDiskPathOf(const QString& filePath, QChar separator) {
    // The common form, a path with a folder that does not end in a
    // separator, keeps everything after its first component as it is: no
    // list of components is made for every copy of a restore or check.
    const qsizetype first = filePath.indexOf(separator);
    // Quick form: "/home/u/a.txt" has first at 0, so left(0) adds no letter and the result is
    // "BackupDisk/home/u/a.txt"; with '\\', "C:\\x" has first at 2 and adds the letter "C".
    if (first >= 0 && !filePath.endsWith(separator))
        return QStringLiteral("BackupDisk") + filePath.left(qMin<qsizetype>(first, 1)).toUpper() +
               separator + QStringView(filePath).mid(first + 1);
    const QStringList c = SplitPath(filePath, separator);
    if (c.isEmpty())
        return {};
    QString out = QStringLiteral("BackupDisk") + c.first().left(1).toUpper() + separator;
    // Middle components keep their separator and the last one is added without one, so "/home/u/"
    // split as "", "home", "u" gives "BackupDisk/home/u".
    for (qsizetype i = 1; i + 1 < c.size(); ++i)
        out += c[i] + separator;
    if (c.size() > 1)
        out += c.last();
    return out;
}

QString BackupDiskFolderOf(const QString& folder, QChar separator) {
    const QStringList c = SplitPath(folder, separator);
    if (c.isEmpty())
        return {};
    QString out = QStringLiteral("BackupDisk") + c.first().left(1).toUpper() + separator;
    for (qsizetype i = 1; i + 1 < c.size(); ++i)
        out += c[i] + separator;
    return out;
}

QString JoinPath(const QString& folder, const QString& name, QChar separator) {
    if (folder.endsWith(separator))
        return folder + name;
    return folder + separator + name;
}

QString LastComponent(const QString& path, QChar separator) {
    qsizetype cut = path.lastIndexOf(separator);
    // With the Windows separator a drive colon also cuts, and with neither found cut stays -1, so
    // the whole path is answered.
    if (separator == QLatin1Char('\\'))
        cut = qMax(cut, path.lastIndexOf(QLatin1Char(':')));
    return path.mid(cut + 1);
}

QString VersionFolderOf(const QString& backupTime, QChar separator) {
    const QDateTime start = ParseCatalogueTime(backupTime);
    if (!start.isValid())
        return {};
    return QString::fromUtf16(kVersionsFolder) + separator +
           start.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
}

QString StoredPathOf(const QString& filePath, bool newestOnDisk, const QString& backupTime,
                     QChar separator) {
    const QString mirror = BackupDiskPathOf(filePath, separator);
    if (newestOnDisk || mirror.isEmpty())
        return mirror;
    const QString versions = VersionFolderOf(backupTime, separator);
    if (versions.isEmpty())
        return {};
    return versions + separator + mirror;
}

} // namespace quorvel
