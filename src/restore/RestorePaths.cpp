/*
 * Maps recorded source paths to where a restore writes them, and checks their components before a
 * restore uses them. Both functions take the separator as a parameter, so Windows-form paths are
 * handled as well.
 */
#include "restore/RestorePaths.h"

#include "catalogue/BackupPaths.h"

namespace quorvel {

namespace {

bool IsSafeComponent(const QString& component) {
    return !component.isEmpty() && component != QLatin1String(".") &&
           component != QLatin1String("..") && !component.contains(QChar(u'\0'));
}

} // namespace

QString RestoreTargetPath(const QString& base, const QString& sourcePath, QChar separator) {
    const QStringList components = SplitPath(sourcePath, separator);
    QString result = base + QStringLiteral("Disk");
    if (components.isEmpty())
        return result;
    // left(1) keeps the drive letter of "C:" as "C"; an empty first component adds only the
    // separator.
    result += components.first().left(1) + separator;
    for (qsizetype i = 1; i < components.size(); ++i)
        result += components[i] + separator;
    // Removes the separator that was added after the last component.
    result.chop(1);
    return result;
}

std::optional<QStringList> RestorableComponents(const QString& sourcePath, bool absolute,
                                                QChar separator) {
    const QStringList parts = sourcePath.split(separator);
    // Fewer than two parts means no separator at all, so there is no file below a folder.
    if (parts.size() < 2)
        return std::nullopt;
    const QString& first = parts.first();
    // A relative path may still start with an empty part, as "/a" would, but a non-empty first
    // part must pass IsSafeComponent.
    if (absolute ? !first.isEmpty() : (!first.isEmpty() && !IsSafeComponent(first)))
        return std::nullopt;
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (!IsSafeComponent(parts[i]))
            return std::nullopt;
    return parts;
}

} // namespace quorvel
