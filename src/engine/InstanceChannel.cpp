/*
 * Carries requests between the running program and later starts over a local socket.
 * InstanceServer reads each connection line by line. An activation posts a console message to
 * receiver_. A backup request runs startBackup and keeps the socket in waiting_, where
 * BackupProgress sends it progress lines and BackupEnded sends the outcome. The free functions are
 * the client side: they connect to the same socket path, and RequestRemoteBackup loops over the
 * answers until an end line arrives, the connection drops or the answer times out.
 */
#include "engine/InstanceChannel.h"

#include "engine/WindowMessages.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <utility>

namespace quorvel {

namespace {

// Request and answer words; a word ending in a space is followed by its payload on the same line.
const QByteArray kActivation = QByteArrayLiteral("32871");
const QByteArray kBackup = QByteArrayLiteral("backup");
const QByteArray kBackupFor = QByteArrayLiteral("backup ");
const QByteArray kStop = QByteArrayLiteral("stop");
const QByteArray kStarted = QByteArrayLiteral("started");
const QByteArray kWait = QByteArrayLiteral("wait");
const QByteArray kRefused = QByteArrayLiteral("refused ");
const QByteArray kElsewhere = QByteArrayLiteral("elsewhere ");
const QByteArray kDone = QByteArrayLiteral("done ");
const QByteArray kProgress = QByteArrayLiteral("progress ");

// Long enough for any outcome line; a longer line is not ours.
constexpr qint64 kMaxLine = 64 * 1024 * 1024;

// How long the program may take to answer a backup request: it answers at
// once unless it is stuck.
constexpr int kAnswerTimeoutMs = 30000;

// The newline ends the line so that canReadLine is true at the other end; flush starts the write
// without waiting for it to finish.
void Send(QLocalSocket* socket, const QByteArray& line) {
    socket->write(line + '\n');
    socket->flush();
}

} // namespace

InstanceServer::InstanceServer(QObject* receiver, QObject* parent)
    : QObject(parent), receiver_(receiver), server_(new QLocalServer(this)) {
    // UserAccessOption restricts the socket to the current user.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::OnNewConnection);
}

QString InstanceServer::SocketPath() {
    const QString folder = InstanceLock::UserRuntimeFolder();
    // Without a runtime folder the path is empty, so Listen fails and every client call returns at
    // once as if nobody listened.
    return folder.isEmpty() ? QString() : folder + QStringLiteral("QuorvelBackup.activate");
}

bool InstanceServer::Listen() {
    const QString path = SocketPath();
    if (path.isEmpty())
        return false;
    // Only the holder of the instance lock gets here, so a socket file left
    // by a crashed instance can go.
    QLocalServer::removeServer(path);
    return server_->listen(path);
}

void InstanceServer::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // The socket is deleted later, not inside its own signal, once it disconnects; the
        // QPointers in waiting_ then become null.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Nothing a request does may escape into the event loop.
            try {
                // Only complete lines are handled; a partial line stays buffered for the next
                // readyRead.
                while (socket->canReadLine())
                    OnLine(socket, socket->readLine(kMaxLine).trimmed());
                // More than 1024 bytes left without a newline after every complete line has been
                // read cannot be a request.
                if (socket->bytesAvailable() > 1024)
                    socket->abort(); // not a line of ours
            } catch (...) {
                socket->abort();
            }
        });
    }
}

void InstanceServer::OnLine(QLocalSocket* socket, const QByteArray& line) {
    if (line == kActivation) {
        QCoreApplication::postEvent(receiver_, new WindowMessage(MSG_SHOW_CONSOLE));
        // An activation gets no answer; the connection is closed at once.
        socket->disconnectFromServer();
        return;
    }
    if (line == kBackup || line.startsWith(kBackupFor)) {
        // A request for another program folder's backup is not ours to run.
        const QByteArray named = line.mid(kBackup.size()).trimmed();
        if (!named.isEmpty() && programFolder) {
            const QString own = programFolder();
            if (!SameProgramFolder(QString::fromUtf8(QByteArray::fromBase64(named)), own)) {
                Send(socket, kElsewhere + own.toUtf8().toBase64());
                socket->disconnectFromServer();
                return;
            }
        }
        // Before startBackup is set the program cannot run tasks, so the requester is told to wait
        // and ask again.
        if (!startBackup) {
            Send(socket, kWait);
            socket->disconnectFromServer();
            return;
        }
        // Waiting before the start: the task may end inside it.
        waiting_.append(socket);
        const QString refusal = startBackup();
        if (refusal.isEmpty()) {
            Send(socket, kStarted);
            return;
        }
        // A refused requester is taken out of waiting_ so that it gets no progress or done line.
        waiting_.removeAll(socket);
        Send(socket, kRefused + refusal.toUtf8().toBase64());
        socket->disconnectFromServer();
        return;
    }
    if (line == kStop) {
        // Only a requester whose backup is waiting can stop it; a stop from any other connection
        // is ignored.
        if (waiting_.contains(socket) && stopBackup)
            stopBackup();
        return;
    }
    // Any unknown line closes the connection.
    socket->disconnectFromServer();
}

void InstanceServer::BackupEnded(const BackupOutcome& outcome) {
    // waiting_ is emptied before any line is sent, so each requester gets the done line at most
    // once, and a request arriving afterwards starts a fresh list.
    const QList<QPointer<QLocalSocket>> waiting = std::exchange(waiting_, {});
    const QByteArray line = kDone + BackupOutcomeToJson(outcome);
    for (const QPointer<QLocalSocket>& socket : waiting) {
        // A null QPointer is a socket already deleted after it disconnected.
        if (!socket || socket->state() != QLocalSocket::ConnectedState)
            continue;
        Send(socket, line);
        socket->disconnectFromServer(); // once what was written has gone
    }
}

void InstanceServer::BackupProgress(const QString& line) {
    const QByteArray message = kProgress + line.toUtf8().toBase64();
    for (const QPointer<QLocalSocket>& socket : waiting_)
        if (socket && socket->state() == QLocalSocket::ConnectedState)
            Send(socket, message);
}

// Only live sockets count, so requesters that have gone away do not keep this true.
bool InstanceServer::Waiting() const {
    for (const QPointer<QLocalSocket>& socket : waiting_)
        if (socket)
            return true;
    return false;
}

bool SendActivation(int timeoutMs) {
    const QString path = InstanceServer::SocketPath();
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kActivation + '\n');
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    // Waiting for the disconnect lets the written line leave before the socket is destroyed.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return sent;
}

bool InstanceListening(int timeoutMs) {
    const QString path = InstanceServer::SocketPath();
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    const bool listening = socket.waitForConnected(timeoutMs);
    // The connection is dropped at once; the server sees no line and just deletes the socket.
    socket.abort();
    return listening;
}

RemoteBackup RequestRemoteBackup(const std::function<void()>& started,
                                 const std::function<bool()>& stopRequested, int connectTimeoutMs,
                                 const QString& programFolder,
                                 const std::function<void(const QString&)>& progress) {
    RemoteBackup remote;
    const QString path = InstanceServer::SocketPath();
    if (path.isEmpty())
        return remote;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(connectTimeoutMs))
        return remote;
    // From here on the program has been reached, so any early return reports Lost rather than
    // NoProgram.
    remote.state = RemoteBackup::State::Lost;
    const QString folder = programFolder.isEmpty() ? ProgramFolder() : programFolder;
    socket.write(kBackupFor + folder.toUtf8().toBase64() + '\n');
    if (!socket.waitForBytesWritten(connectTimeoutMs))
        return remote;

    bool running = false;
    bool stopSent = false;
    QElapsedTimer sinceRequest;
    sinceRequest.start();
    for (;;) {
        while (socket.canReadLine()) {
            const QByteArray line = socket.readLine(kMaxLine).trimmed();
            if (line == kStarted) {
                running = true;
                if (started)
                    started();
            } else if (line == kWait) {
                remote.state = RemoteBackup::State::Starting;
                return remote;
            } else if (line.startsWith(kRefused)) {
                remote.state = RemoteBackup::State::Refused;
                remote.refusal =
                    QString::fromUtf8(QByteArray::fromBase64(line.mid(kRefused.size())));
                return remote;
            } else if (line.startsWith(kElsewhere)) {
                remote.state = RemoteBackup::State::Elsewhere;
                remote.programFolder =
                    QString::fromUtf8(QByteArray::fromBase64(line.mid(kElsewhere.size())));
                return remote;
            } else if (line.startsWith(kProgress)) {
                if (progress)
                    progress(QString::fromUtf8(QByteArray::fromBase64(line.mid(kProgress.size()))));
            } else if (line.startsWith(kDone)) {
                // An outcome that cannot be parsed still ends the wait, leaving the state as Lost.
                if (const auto outcome = BackupOutcomeFromJson(line.mid(kDone.size()))) {
                    remote.state = RemoteBackup::State::Finished;
                    remote.outcome = *outcome;
                }
                return remote;
            }
        }
        // Lines already buffered are read before a dropped connection counts as lost.
        if (socket.state() != QLocalSocket::ConnectedState && socket.bytesAvailable() == 0)
            return remote;
        // The 30-second limit applies only until "started"; after that the loop waits for the end
        // as long as the connection lasts.
        if (!running && sinceRequest.elapsed() > kAnswerTimeoutMs)
            return remote;
        // Stop is sent at most once, and only after the backup has started.
        if (running && !stopSent && stopRequested && stopRequested()) {
            socket.write(kStop + '\n');
            socket.waitForBytesWritten(connectTimeoutMs);
            stopSent = true;
        }
        // The 200 ms wait sets how often stopRequested is asked.
        socket.waitForReadyRead(200);
    }
}

} // namespace quorvel
