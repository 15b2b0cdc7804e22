// A StatusNotifierWatcher with a host, as a KDE panel or GNOME's AppIndicator
// extension runs it on the session bus: tray icons that speak the
// StatusNotifierItem protocol register here. Used by the tray tests, which
// read the registered items back and talk to them.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>

#include <cstdio>

namespace {

constexpr char kService[] = "org.kde.StatusNotifierWatcher";

// QDBusContext gives the slots the incoming message, which RegisterStatusNotifierItem uses to
// learn the caller's unique name.
class StatusNotifierWatcher final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
public:
    // The watcher starts with no services. Owners are added as items register, and only
    // unregistration is reported, which is all OwnerGone needs.
    explicit StatusNotifierWatcher(QDBusConnection bus)
        : owners_(QString(), bus, QDBusServiceWatcher::WatchForUnregistration) {
        connect(&owners_, &QDBusServiceWatcher::serviceUnregistered, this,
                &StatusNotifierWatcher::OwnerGone);
    }

    QStringList RegisteredStatusNotifierItems() const { return items_; }
    // Reports a host as registered on every read, since this process is the host.
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }

public Q_SLOTS:
    // The argument is the item's bus name, or its object path on the
    // caller's connection.
    void RegisterStatusNotifierItem(const QString& serviceOrPath) {
        const QString sender = message().service();
        // A path argument is qualified with the caller's unique name: ":1.42" registering "/Tray"
        // gives ":1.42/Tray". A bus name gets the default path, so "org.example.Tray" gives
        // "org.example.Tray/StatusNotifierItem".
        const QString item = serviceOrPath.startsWith(QLatin1Char('/'))
                                 ? sender + serviceOrPath
                                 : serviceOrPath + QStringLiteral("/StatusNotifierItem");
        // The owner is the text before the first slash: the bus name whose disappearance drops the
        // item.
        const QString owner = item.section(QLatin1Char('/'), 0, 0);
        // A repeated registration is ignored and emits no second signal.
        if (items_.contains(item))
            return;
        items_.append(item);
        owners_.addWatchedService(owner);
        Q_EMIT StatusNotifierItemRegistered(item);
    }
    void RegisterStatusNotifierHost(const QString&) { Q_EMIT StatusNotifierHostRegistered(); }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();

private:
    // Walks backwards so takeAt does not shift entries still to be checked. Each item of the
    // departed owner is removed with its own unregistered signal, and then the owner is no longer
    // watched.
    void OwnerGone(const QString& owner) {
        for (qsizetype i = items_.size() - 1; i >= 0; --i) {
            if (items_[i].section(QLatin1Char('/'), 0, 0) != owner)
                continue;
            const QString item = items_.takeAt(i);
            Q_EMIT StatusNotifierItemUnregistered(item);
        }
        owners_.removeWatchedService(owner);
    }

    QStringList items_;
    QDBusServiceWatcher owners_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus\n");
        return 1;
    }
    StatusNotifierWatcher watcher(bus);
    // Slots, signals and the three properties are all exported, so tests can call, listen and read
    // them. If the path or the well-known name cannot be taken, the process exits with 1.
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QLatin1String(kService))) {
        std::fprintf(stderr, "cannot register %s\n", kService);
        return 1;
    }
    return app.exec();
}

#include "StatusNotifierWatcher.moc"
