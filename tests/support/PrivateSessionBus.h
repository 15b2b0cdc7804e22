#pragma once

#include <QProcess>
#include <QString>

namespace quorvel::test {

// A D-Bus session bus of the test's own: a dbus-daemon listening in a folder
// of the test, with no services to start on demand (so a notification daemon
// installed on the machine never answers in place of a test's stand-in).
// Stopped when the object goes.
class PrivateSessionBus {
public:
    // folder: where its configuration and socket go.
    explicit PrivateSessionBus(const QString& folder);
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // The address for DBUS_SESSION_BUS_ADDRESS; empty when it did not start.
    const QString& Address() const { return address_; }
    // What the daemon wrote, for a failure's message.
    QString Output();

private:
    QProcess daemon_;
    QString address_;
};

} // namespace quorvel::test
