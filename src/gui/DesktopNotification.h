#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

class QObject;

namespace quorvel {

// A message for the desktop's own notification service
// (org.freedesktop.Notifications on the session bus), which shows it where
// the desktop shows such messages. Wayland sessions have no other way to put
// a small message near a corner of the screen.
class DesktopNotification {
public:
    // The service's urgency levels.
    enum class Urgency : uchar { Low = 0, Normal = 1, Critical = 2 };

    DesktopNotification(QString summary, QString body, Urgency urgency);

    const QString& Summary() const { return summary_; }
    const QString& Body() const { return body_; }
    Urgency Level() const { return urgency_; }
    // The program's name and icon as the desktop entry gives them.
    static QString AppName();
    static QString AppIcon();
    // The hints sent along: urgency and the desktop entry.
    QVariantMap Hints() const;

    // Hands the message to the service without waiting for it. failed gets
    // the bus's error (in context's thread) when there is no session bus, no
    // service, or the service turns the message away; it is not called once
    // the service has taken the message, nor after context is gone.
    void Send(QObject* context, std::function<void(const QString& error)> failed) const;

private:
    QString summary_;
    QString body_;
    Urgency urgency_;
};

} // namespace quorvel
