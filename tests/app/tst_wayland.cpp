// The desktop program on a Wayland compositor (weston without a screen): it
// starts with its tray icon as a StatusNotifierItem, runs a backup the command
// line asks for, and announces the end of the run through the desktop's
// notification service; both services are a stand-in on a private session
// bus that records what it receives.
#include "BackupBench.h"
#include "PrivateSessionBus.h"
#include "ScopedEnv.h"
#include "TestVolumes.h"
#include "config/SettingsStore.h"
#include "engine/InstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace quorvel;
using test::TestVolume;

namespace {

const QString kDesktop = QStringLiteral(QUORVEL_EXECUTABLE);
const QString kStandIn = QStringLiteral(QUORVEL_DESKTOP_STANDIN);

// A helper process of the test, killed and reaped when it goes out of scope.
struct Helper {
    QProcess process;
    ~Helper() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    // Everything it wrote to its standard error so far (standard output is
    // left for the test to read).
    QString Output() {
        errors += process.readAllStandardError();
        return QString::fromUtf8(errors);
    }
    QByteArray errors;
};

bool WaylandPluginPresent() {
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty();
}

// Every Notify call the stand-in recorded, in order.
QList<QJsonObject> RecordedCalls(const QString& record) {
    QList<QJsonObject> calls;
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            calls.append(QJsonDocument::fromJson(line).object());
    return calls;
}

// A picture of the session, as wayland-session.png in QUORVEL_SCREENSHOT_DIR
// when that is set and weston's screenshot client is there.
void TakeScreenshot(const QString& socket) {
    const QString folder = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
    const QString shooter = QStandardPaths::findExecutable(QStringLiteral("weston-screenshooter"));
    if (folder.isEmpty() || shooter.isEmpty())
        return;
    QTemporaryDir place;
    QProcess take;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    take.setProcessEnvironment(environment);
    take.setWorkingDirectory(place.path());
    take.start(shooter, {});
    if (!take.waitForFinished(20000)) {
        take.kill();
        take.waitForFinished();
    }
    const QStringList pictures =
        QDir(place.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    QVERIFY2(!pictures.isEmpty(), take.readAllStandardError().constData());
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/wayland-session.png");
    QFile::remove(target);
    QVERIFY(QFile::copy(place.filePath(pictures.first()), target));
}

} // namespace

class Test_wayland : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void endOfRunIsADesktopNotification_data();
    void endOfRunIsADesktopNotification();

private:
    std::optional<test::ScopedRuntimeFolder> runtime_;
};

void Test_wayland::init() {
    QVERIFY(QFileInfo(kDesktop).isExecutable());
    QVERIFY(QFileInfo(kStandIn).isExecutable());
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
        QSKIP("weston is not installed");
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        QSKIP("dbus-daemon is not installed");
    if (!WaylandPluginPresent())
        QSKIP("Qt's Wayland platform plugin (qt6-wayland) is not installed");
    // A private runtime folder (mode 0700, as weston wants it) for the
    // compositor's socket and the program's instance lock and channel.
    runtime_.emplace();
    QVERIFY(runtime_->Valid());
}

void Test_wayland::cleanup() {
    runtime_.reset();
}

void Test_wayland::endOfRunIsADesktopNotification_data() {
    QTest::addColumn<bool>("targetSet");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body"); // a pattern
    QTest::addColumn<int>("urgency");
    // clang-format off
    QTest::newRow("summary of a run") << true << QStringLiteral("本次成功备份 1 个文件")
        << QStringLiteral("^总大小 [^\\n]+\\n备份时间: \\n\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$") << 1;
    QTest::newRow("run that failed to start") << false << QStringLiteral("错误提示:")
        << QStringLiteral("^目标文件夹未设置!!!$") << 2;
    // clang-format on
}

void Test_wayland::endOfRunIsADesktopNotification() {
    QFETCH(bool, targetSet);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    QFETCH(int, urgency);
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 64);
    auto& [volume, bench] = setup;
    test::WriteFile(bench.source + "/a.txt", 1000, 'a');
    bench.Target(targetSet ? volume->mountPoint() + "/backup/" : QString());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));

    // The compositor, with no screen of its own.
    const QString socket =
        QStringLiteral("quorvel-test-%1").arg(QCoreApplication::applicationPid());
    Helper weston;
    weston.process.setProcessEnvironment(environment);
    weston.process.start(QStringLiteral("weston"),
                         {QStringLiteral("--backend=headless-backend.so"),
                          QStringLiteral("--socket=") + socket, QStringLiteral("--idle-time=0"),
                          // drawn in memory, and open to weston-screenshooter
                          QStringLiteral("--use-pixman"), QStringLiteral("--debug"),
                          QStringLiteral("--width=1024"), QStringLiteral("--height=768")});
    QVERIFY(weston.process.waitForStarted(10000));
    const QString socketPath = runtime_->Path() + QLatin1Char('/') + socket;
    QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(socketPath); }, 15000),
             qPrintable(weston.Output()));

    // A session bus of the test's own, and the stand-in for the notification
    // service and the tray on it.
    test::PrivateSessionBus bus(runtime_->Path());
    QVERIFY2(!bus.Address().isEmpty(), qPrintable(bus.Output()));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());

    const QString record = bench.folder.path() + QStringLiteral("/notifications.jsonl");
    Helper standIn;
    standIn.process.setProcessEnvironment(environment);
    standIn.process.start(kStandIn, {record});
    QVERIFY2(QTest::qWaitFor([&] { return standIn.process.canReadLine(); }, 10000),
             qPrintable(standIn.Output()));
    QCOMPARE(standIn.process.readLine().trimmed(), QByteArray("ready"));

    // The desktop program as a Wayland client.
    environment.insert(QStringLiteral("QUORVEL_HOME"), bench.folder.path());
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    Helper desktop;
    desktop.process.setProcessEnvironment(environment);
    desktop.process.start(kDesktop, {});
    QVERIFY(desktop.process.waitForStarted(10000));

    // The command line's request for a backup, asked again while the program
    // is still starting.
    RemoteBackup run;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     if (desktop.process.state() == QProcess::NotRunning)
                         return true;
                     run = RequestRemoteBackup(
                         {}, [] { return false; }, 500, bench.folder.path());
                     return run.state != RemoteBackup::State::NoProgram &&
                            run.state != RemoteBackup::State::Starting;
                 },
                 60000),
             qPrintable(desktop.Output()));
    const QString output = desktop.Output();
    QVERIFY2(desktop.process.state() == QProcess::Running, qPrintable(output));
    QVERIFY2(run.state == RemoteBackup::State::Finished, qPrintable(run.refusal + output));

    // The end of the run reaches the notification service.
    const auto announced = [&] {
        const QList<QJsonObject> calls = RecordedCalls(record);
        for (const QJsonObject& call : calls)
            if (call.value(QStringLiteral("summary")).toString() == summary)
                return call;
        return QJsonObject();
    };
    QVERIFY2(QTest::qWaitFor([&] { return !announced().isEmpty(); }, 10000),
             qPrintable(output + bench.WorkLog()));
    const QJsonObject call = announced();
    QCOMPARE(call.value(QStringLiteral("app_name")).toString(), QStringLiteral("Quorvel文件快备"));
    QCOMPARE(call.value(QStringLiteral("app_icon")).toString(),
             QStringLiteral("org.quorvel.QuorvelBackup"));
    const QString text = call.value(QStringLiteral("body")).toString();
    QVERIFY2(QRegularExpression(body).match(text).hasMatch(), qPrintable(text));
    const QJsonObject hints = call.value(QStringLiteral("hints")).toObject();
    QCOMPARE(hints.value(QStringLiteral("urgency")).toInt(-1), urgency);
    QCOMPARE(hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("org.quorvel.QuorvelBackup"));
    if (targetSet)
        QVERIFY(bench.WorkLog().contains(summary));

    // The tray icon is a StatusNotifierItem; nothing fell back to the X
    // tray, and the console went where the compositor put it, without
    // complaint.
    const QList<QJsonObject> calls = RecordedCalls(record);
    // (Qt names the item by its connection's unique name on the bus.)
    QVERIFY(std::any_of(calls.cbegin(), calls.cend(), [](const QJsonObject& line) {
        return !line.value(QStringLiteral("tray_item")).toString().isEmpty();
    }));
    if (targetSet)
        TakeScreenshot(socket);
    const QString all = desktop.Output();
    QVERIFY2(!all.contains(QStringLiteral("systemTrayWindow")), qPrintable(all));
    QVERIFY2(!all.contains(QStringLiteral("qt.qpa.wayland")), qPrintable(all));
}

QTEST_MAIN(Test_wayland)
#include "tst_wayland.moc"
