/*
 * Builds the ordered list of places where the help file may lie and returns the first one that is
 * a regular file. Candidates come from the program folder, the executable's location and the XDG
 * data folders.
 */
#include "gui/HelpFile.h"

#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"

#include <QStandardPaths>

namespace quorvel {

QStringList HelpFileCandidates() {
    const QString name = QLatin1String(kHelpFileName);
    QStringList candidates{ProgramFolder() + name};
    const QString executable = ExecutablePath();
    if (!executable.isEmpty()) {
        // left(lastIndexOf('/') + 1) keeps the folder with its trailing slash; a path without a
        // slash gives left(0), leaving the bare name.
        candidates.append(executable.left(executable.lastIndexOf(QLatin1Char('/')) + 1) + name);
        candidates.append(InstalledDataFolderFor(executable) + name);
    }
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        candidates.append(WithTrailingSlash(data) + QStringLiteral("QuorvelBackup/") + name);
    // removeDuplicates keeps each first occurrence, so when the program folder equals the
    // executable's folder the order of trial is unchanged.
    candidates.removeDuplicates();
    return candidates;
}

QString HelpFilePath() {
    for (const QString& candidate : HelpFileCandidates())
        if (IsRegularFile(candidate))
            return candidate;
    // Empty when no candidate exists.
    return {};
}

} // namespace quorvel
