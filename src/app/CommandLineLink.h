#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

class InstanceServer;
class Prompts;
class TMainForm;

// How the desktop program meets the command-line program quorvel-cli.

// Whether the note in the instance lock is the command line's backup run.
bool IsCommandLineBackupHolder(const QByteArray& holder);

// What a desktop start tells the user while the command line's backup holds
// the instance lock.
QString CommandLineBackupRunningText();

// Tells it in a message box (caption "提示") and on standard error; the start
// then ends without touching the catalogue.
void TellCommandLineBackupRunning(Prompts& prompts);

// Lets the command line's backup requests reach the window, once it can run
// tasks: each starts a backup as "立即备份" does, its stop request stops it
// as "中止备份" does, the requester sees its progress lines and learns how the
// task went. A request
// from a command line on another program folder is turned away, naming this
// program's folder.
void ServeBackupRequests(InstanceServer& channel, TMainForm& form);

} // namespace quorvel
