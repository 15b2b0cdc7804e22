// A stand-in for the desktop's notification service: owns
// org.freedesktop.Notifications on the session bus and writes every Notify
// call it receives as one line of JSON to the file named by its argument.
// Prints "ready" once it owns the name.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

// Exported on the session bus by main with ExportAllSlots, so every public slot becomes a method
// of the interface named in the class info; slot names and argument types must match that
// interface's signatures for callers to reach them.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit NotificationService(QString record) : record_(std::move(record)) {}

public Q_SLOTS:
    // Records the call and answers with a fresh id: 1 for the first call, 2 for the next, and so
    // on. replacesId is only written to the record and never changes which id is returned.
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout) {
        QJsonObject hintValues;
        // Hints holding a uchar become JSON numbers, so a reader can compare the urgency as a
        // number. Every other hint is stored as its toString text, which is empty for types
        // QVariant cannot turn into text.
        for (auto hint = hints.cbegin(); hint != hints.cend(); ++hint) {
            // The urgency is a byte: written as its number.
            const QVariant& value = hint.value();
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
        // The file is opened in append mode and closed again for each call, so each Notify adds
        // one compact line and a reader sees whole lines once the call returns. If the open fails,
        // the record is lost but the caller still gets an id.
        QFile file(record_);
        if (file.open(QIODevice::Append)) {
            file.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
            file.close();
        }
        return ++lastId_;
    }

    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

    // In QtDBus, non-const reference parameters are output arguments. The reply therefore carries
    // four strings: the returned name first, then vendor, version and spec version.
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

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // Exactly one argument, the record file, is accepted; anything else exits with status 2.
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: %s RECORD-FILE\n", argv[0]);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    NotificationService service(arguments.at(1));
    // The object is registered before the name is claimed, so a client that sees the name appear
    // finds the interface already at its path. Either failure prints the bus error and exits with
    // 1.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "%s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    // The flush is needed because stdout to a pipe is block-buffered. A parent waiting for this
    // line would otherwise not see it while the service runs.
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}

#include "NotificationStandIn.moc"
