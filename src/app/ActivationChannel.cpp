/*
 * A running instance listens on a local socket named by SocketPath, and a later start calls
 * SendActivation to connect there and write one fixed line. The server reads the first full line
 * of each connection, posts a show-console message to its receiver only when that line matches,
 * and then closes the connection. Listen has to be called after construction before anything is
 * accepted. An empty runtime folder gives an empty path, and then both sides give up and return
 * false.
 */
#include "app/ActivationChannel.h"

#include "engine/WindowMessages.h"
#include "platform/InstanceLock.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

namespace quorvel {

namespace {

// The exact line that both sides compare. Any other content is ignored by the server.
const QByteArray kActivation = QByteArrayLiteral("32871\n");

} // namespace

ActivationServer::ActivationServer(QObject* receiver, QObject* parent)
    : QObject(parent), receiver_(receiver), server_(new QLocalServer(this)) {
    // Limits access to the socket to the user running this instance.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &ActivationServer::OnNewConnection);
}

QString ActivationServer::SocketPath() {
    const QString folder = InstanceLock::UserRuntimeFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("QuorvelBackup.activate");
}

bool ActivationServer::Listen() {
    const QString path = SocketPath();
    if (path.isEmpty())
        return false;
    // Only the holder of the instance lock gets here, so a socket file left
    // by a crashed instance can go.
    QLocalServer::removeServer(path);
    return server_->listen(path);
}

void ActivationServer::OnNewConnection() {
    // One newConnection signal can stand for several waiting clients, so the loop drains all of
    // them.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // readyRead can arrive before the newline does. Returning here leaves the socket open,
            // and a later readyRead tries again.
            if (!socket->canReadLine())
                return;
            if (socket->readLine(64) == kActivation)
                QCoreApplication::postEvent(receiver_, new WindowMessage(MSG_SHOW_CONSOLE));
            // The connection closes after the first line whatever it held. The disconnected
            // connection above then frees the socket with deleteLater.
            socket->disconnectFromServer();
        });
    }
}

bool SendActivation(int timeoutMs) {
    const QString path = ActivationServer::SocketPath();
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kActivation);
    // The result only says whether the bytes were written within the timeout, not whether the
    // server matched them.
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    // Waiting for the close lets the line go out before the socket object is destroyed on return.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return sent;
}

} // namespace quorvel
