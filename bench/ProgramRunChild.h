#pragma once

#include "config/BackupProperties.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel::bench {

struct BenchArguments;
class ChildResult;

// Makes home the program folder, with a catalogue (a new one when there is
// none), and stores settings that back up source into target with no
// schedule, unless they are stored already. Answers the settings. Throws on
// failure.
BackupProperties PrepareProgramFolder(const QString& home, const QString& source,
                                      const QString& target);

// The number of files a task's summary popup reports, -1 without one.
int CopiedFromSummary(const QList<QStringList>& shown);
// The message of an error popup, empty without one.
QString ErrorFromPopups(const QList<QStringList>& shown);

// One backup task through the real engine, catalogue and copy, with a
// progress view that draws nothing; writes its time, its phases and what it
// copied. Answers the process's exit code.
int RunHeadlessChild(const BenchArguments& arguments, ChildResult& result);

} // namespace quorvel::bench
