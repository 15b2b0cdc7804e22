#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

inline constexpr char kHelpFileName[] = "QuorvelBackup.html";

// Where the help file may lie, in the order they are tried: the program
// folder, the executable's folder, then the installed data folders.
QStringList HelpFileCandidates();

// The first candidate that is a file; empty when there is none.
QString HelpFilePath();

} // namespace quorvel
