/*
 * Writes a session-bus configuration into the given folder, starts dbus-daemon on it in the
 * foreground and takes the first line it prints as the bus address. The destructor kills the
 * daemon if it is still running. If writing the file, starting the daemon or reading the line
 * fails, the address stays empty, and that is how a caller learns the bus is not there.
 */
#include "PrivateSessionBus.h"

#include <QFile>
#include <QTest>

namespace quorvel::test {

PrivateSessionBus::PrivateSessionBus(const QString& folder) {
    const QString config = folder + QStringLiteral("/session-bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // The policy lets any connection own any name and send to any destination, so helper processes
    // can claim well-known names. %1 puts the listening socket inside the folder.
    file.write(
        QStringLiteral(
            R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
            .arg(folder)
            .toUtf8());
    file.close();
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
    // Each wait is capped at ten seconds. canReadLine becomes true only once the whole address
    // line, newline included, has arrived.
    if (!daemon_.waitForStarted(10000) ||
        !QTest::qWaitFor([this] { return daemon_.canReadLine(); }, 10000))
        return;
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus() {
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.kill();
        daemon_.waitForFinished(10000);
    }
}

QString PrivateSessionBus::Output() {
    return QString::fromUtf8(daemon_.readAllStandardOutput() + daemon_.readAllStandardError());
}

} // namespace quorvel::test
