#include "gui/DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QStringList>

#include <utility>

namespace quorvel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The name of the desktop entry, the installed icon's name.
const QString kDesktopEntry = QStringLiteral("org.quorvel.QuorvelBackup");
// How long the service may take to answer before the message counts as lost.
constexpr int kCallTimeoutMs = 5000;
// The service's own choice of how long the message stays.
constexpr int kServerDefaultExpiry = -1;

} // namespace

DesktopNotification::DesktopNotification(QString summary, QString body, Urgency urgency)
    : summary_(std::move(summary)), body_(std::move(body)), urgency_(urgency) {}

QString DesktopNotification::AppName() {
    return QStringLiteral("Quorvel文件快备");
}

QString DesktopNotification::AppIcon() {
    const QString name = QGuiApplication::desktopFileName();
    return name.isEmpty() ? kDesktopEntry : name;
}

QVariantMap DesktopNotification::Hints() const {
    return {
        {QStringLiteral("urgency"), QVariant::fromValue(uchar(urgency_))},
        {QStringLiteral("desktop-entry"), AppIcon()},
    };
}

void DesktopNotification::Send(QObject* context,
                               std::function<void(const QString& error)> failed) const {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        failed(bus.lastError().message());
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints,
    // expire_timeout) -> id
    call << AppName() << uint(0) << AppIcon() << summary_ << body_ << QStringList() << Hints()
         << int(kServerDefaultExpiry);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [failed = std::move(failed)](QDBusPendingCallWatcher* done) {
                         done->deleteLater();
                         const QDBusPendingReply<uint> reply = *done;
                         try {
                             if (reply.isError())
                                 failed(reply.error().message());
                         } catch (...) {
                             // nothing to announce it with: the message is lost
                         }
                     });
}

} // namespace quorvel
