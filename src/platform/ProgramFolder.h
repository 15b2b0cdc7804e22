#pragma once

#include <QString>

namespace quorvel {

// The folder the program keeps its catalogue, logs and configuration in,
// always ending with "/". Worked out once (ResolveProgramFolder) on first use
// and kept for the life of the process; SetProgramFolder replaces it (start-up
// and tests).
QString ProgramFolder();
void SetProgramFolder(const QString& folder);

// QUORVEL_HOME when set; else the executable's folder when it is writable;
// otherwise $XDG_DATA_HOME/QuorvelBackup/. The folder is created if missing.
QString ResolveProgramFolder();

// Absolute path of the running executable.
QString ExecutablePath();

} // namespace quorvel
