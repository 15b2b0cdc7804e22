#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace quorvel {

// How a second start asks the running instance to show its console: a local
// socket, open to this user only, in the user's private runtime folder.
class ActivationServer final : public QObject {
    Q_OBJECT
public:
    // receiver gets MSG_SHOW_CONSOLE for every activation received.
    explicit ActivationServer(QObject* receiver, QObject* parent = nullptr);
    bool Listen();

    static QString SocketPath();

private:
    void OnNewConnection();

    QObject* receiver_;
    QLocalServer* server_;
};

// Sends the activation to a running instance; false when none answers.
bool SendActivation(int timeoutMs = 2000);

} // namespace quorvel
