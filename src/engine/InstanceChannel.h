#pragma once

#include "engine/BackupOutcome.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace quorvel {

// How another start reaches the running program: a local socket, open to
// this user only, in the user's private runtime folder. A second desktop
// start asks it to show its console; the command line asks it for a backup,
// waits for the backup's end and may ask it to stop.
//
// One request per line: "32871" (show the console), "backup" (optionally
// followed by " " + the requester's program folder in Base64), "stop". The
// answers to "backup": "started", "wait" (not ready for tasks yet),
// "refused " + the reason in Base64, or "elsewhere " + the program's own
// program folder in Base64 when the request names another one; after
// "started", "progress " + a progress line in Base64 for each line the
// program shows, and at the end "done " + the outcome as JSON.
class InstanceServer final : public QObject {
    Q_OBJECT
public:
    // receiver gets MSG_SHOW_CONSOLE for every activation received.
    explicit InstanceServer(QObject* receiver, QObject* parent = nullptr);
    bool Listen();

    static QString SocketPath();

    // Starts a backup for a request: the empty text when it started, else
    // why it cannot start now. Unset until the program can run tasks (the
    // requester is asked to wait).
    std::function<QString()> startBackup;
    // Stops the backup that requests started.
    std::function<void()> stopBackup;
    // The program folder of the program that serves: a request naming
    // another folder is turned away, as that backup is not this program's.
    // Unset, every request is served (a request naming no folder always is).
    std::function<QString()> programFolder;

    // The backup that requests started has ended: every requester still
    // waiting gets the outcome.
    void BackupEnded(const BackupOutcome& outcome);
    // A progress line of that backup, for every requester still waiting.
    void BackupProgress(const QString& line);
    bool Waiting() const;

private:
    void OnNewConnection();
    void OnLine(QLocalSocket* socket, const QByteArray& line);

    QObject* receiver_;
    QLocalServer* server_;
    QList<QPointer<QLocalSocket>> waiting_;
};

// Sends the activation to a running instance; false when none answers.
bool SendActivation(int timeoutMs = 2000);

// Whether a running program listens, asking it nothing.
bool InstanceListening(int timeoutMs = 1000);

// A backup run by the running program on the command line's request.
struct RemoteBackup {
    enum class State {
        NoProgram, // nobody listens
        Starting,  // the program is still starting: ask again in a moment
        Refused,   // the program cannot start one now; refusal says why
        Elsewhere, // the program uses another program folder (programFolder)
        Finished,  // outcome holds how it went
        Lost,      // the program went away (or stopped answering) before the end
    };
    State state = State::NoProgram;
    QString refusal;
    QString programFolder; // the running program's, when Elsewhere
    BackupOutcome outcome;
};

// Asks the running program for the backup of programFolder (this process's
// program folder when empty) and waits for its end. started is called once it
// has begun; stopRequested is asked every few hundred milliseconds, and once
// it answers true the program is asked to stop the backup. progress gets the
// program's progress lines while it runs.
RemoteBackup RequestRemoteBackup(const std::function<void()>& started,
                                 const std::function<bool()>& stopRequested,
                                 int connectTimeoutMs = 2000,
                                 const QString& programFolder = QString(),
                                 const std::function<void(const QString&)>& progress = {});

} // namespace quorvel
