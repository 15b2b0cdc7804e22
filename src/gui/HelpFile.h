#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

inline constexpr char kHelpFileName[] = "QuorvelBackup.html";

// Where the help file may lie, in the order they are tried: the program
// folder, the executable's folder, the data folder of the installation the
// executable belongs to, then the XDG data folders.
QStringList HelpFileCandidates();

// The first candidate that is a file; empty when there is none.
QString HelpFilePath();

} // namespace quorvel
