// A stand-in for the desktop's services on the session bus: the notification
// service (org.freedesktop.Notifications) and the tray's StatusNotifierItem
// watcher (org.kde.StatusNotifierWatcher, with a tray host registered). It
// writes every Notify call and every tray icon that registers as one line of
// JSON to the file named by its argument. Prints "ready" once it owns both
// names.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace {

// The file is opened anew in append mode for each line, so lines from both services land in call
// order. A line is dropped when the file cannot be opened.
void Record(const QString& record, const QJsonObject& line) {
    QFile file(record);
    if (file.open(QIODevice::Append))
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

} // namespace

class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit NotificationService(QString record) : record_(std::move(record)) {}

public Q_SLOTS:
    // Answers a new id for every call, counting from 1, whether or not replacesId names an earlier
    // one.
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout) {
        QJsonObject hintValues;
        for (auto hint = hints.cbegin(); hint != hints.cend(); ++hint) {
            // The urgency is a byte: written as its number.
            const QVariant& value = hint.value();
            // Other hint values are written through toString, so a type it cannot convert is
            // recorded as an empty string.
            if (value.metaType() == QMetaType::fromType<uchar>())
                hintValues.insert(hint.key(), int(value.value<uchar>()));
            else
                hintValues.insert(hint.key(), value.toString());
        }
        const QJsonObject call{
            {QStringLiteral("app_name"), appName},
            {QStringLiteral("replaces_id"), qint64(replacesId)},
            {QStringLiteral("app_icon"), appIcon},
            {QStringLiteral("summary"), summary},
            {QStringLiteral("body"), body},
            {QStringLiteral("actions"), QJsonValue::fromVariant(actions)},
            {QStringLiteral("hints"), hintValues},
            {QStringLiteral("expire_timeout"), expireTimeout},
        };
        Record(record_, call);
        return ++lastId_;
    }

    // Only "body" is offered, telling clients they may send body text.
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

    // Qt D-Bus sends the non-const reference parameters as extra output values after the returned
    // name.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("Quorvel tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("notification stand-in");
    }

    void CloseNotification(uint) {}

private:
    QString record_;
    uint lastId_ = 0;
};

// The watcher a tray host runs: Qt shows its tray icons as
// StatusNotifierItems only where it finds one with a host registered.
class StatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ Items)
public:
    explicit StatusNotifierWatcher(QString record) : record_(std::move(record)) {}
    // Always true, so Qt treats a tray host as present and registers its icons here.
    bool HostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }
    QStringList Items() const { return items_; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service) {
        // A service that registers twice is listed and recorded twice.
        items_ << service;
        Record(record_, {{QStringLiteral("tray_item"), service}});
    }
    void RegisterStatusNotifierHost(const QString&) {}

private:
    QString record_;
    QStringList items_;
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // Exactly one argument, the record file, is accepted; any other count exits with 2.
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: %s RECORD-FILE\n", argv[0]);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    NotificationService service(arguments.at(1));
    StatusNotifierWatcher watcher(arguments.at(1));
    // The objects are exported before the names are claimed, so a client that sees a name already
    // finds its object. Any failure prints the bus error and exits with 1.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications")) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "%s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    // Flushed because stdout to a pipe is buffered; without it, a parent waiting for "ready" would
    // not see it.
    std::fflush(stdout);
    // The event loop keeps serving calls until the process is ended.
    return application.exec();
}

#include "DesktopStandIn.moc"
