#pragma once

#include <QString>

namespace quorvel {

// The folder the program keeps its catalogue, logs and configuration in,
// always ending with "/". Worked out once (ResolveProgramFolder) on first use
// and kept for the life of the process; SetProgramFolder replaces it (start-up
// and tests).
QString ProgramFolder();
void SetProgramFolder(const QString& folder);

// QUORVEL_HOME when set; else, for a program that is not installed, the
// executable's folder when it is writable; otherwise
// $XDG_DATA_HOME/QuorvelBackup/. The folder is created if missing.
QString ResolveProgramFolder();
QString ResolveProgramFolderFor(const QString& executable);
// The same folder, not created when missing.
QString LocateProgramFolder();
QString LocateProgramFolderFor(const QString& executable);

// Whether two program folders are the same folder (links and a trailing "/"
// aside).
bool SameProgramFolder(const QString& a, const QString& b);

// Absolute path of the running executable.
QString ExecutablePath();

// The data folder an installation puts beside the bin folder of executable
// (<prefix>/share/QuorvelBackup/, ending with "/"): help and the
// installation marker live there.
QString InstalledDataFolderFor(const QString& executable);

// An installed program has the marker file in its data folder. It never keeps
// its files beside the executable, even where that folder is writable.
inline constexpr char kInstalledMarkerName[] = "installed";
bool IsInstalledExecutable(const QString& executable);

} // namespace quorvel
