// Where the console's notifier sends an event: the popup on X; on Wayland the
// desktop's notification service on a private session bus, or the popup
// after all when no service takes the message.
#include "PrivateSessionBus.h"
#include "gui/PushForm.h"
#include "gui/SessionNotifier.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace quorvel;

namespace {

const QString kStandIn = QStringLiteral(QUORVEL_DESKTOP_STANDIN);

// It kills the process only while it runs, then waits up to 10 s, so the process has exited before
// the caller goes on.
void Kill(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(10000);
    }
}

// The popups on screen, by their first line.
QStringList PopupLines() {
    // It collects the Label2 text of each visible TPushForm top-level window. An empty list means
    // no popup is on screen.
    QStringList lines;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* popup = qobject_cast<TPushForm*>(widget); popup && popup->isVisible())
            lines << popup->Label2()->text();
    return lines;
}

void ClosePopups() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<TPushForm*>(widget))
            widget->close();
    // Closing can queue popups for deletion. Flushing deferred deletes here clears them before the
    // next test counts popups.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class Test_sessionnotifier : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void popupOnX();
    void popupWhenNoServiceTakesIt();
    void desktopNotificationOnWayland_data();
    void desktopNotificationOnWayland();

private:
    // Holds the private bus's files and calls.jsonl for the whole run.
    QTemporaryDir folder_;
    std::unique_ptr<test::PrivateSessionBus> bus_;
    // The first Wayland data row starts it, and later rows reuse it. cleanupTestCase kills it
    // before the bus goes away.
    QProcess standIn_;
};

// One session bus for the whole test, set before the first use of the bus:
// the process keeps its connection.
void Test_sessionnotifier::initTestCase() {
    QVERIFY(folder_.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        QSKIP("dbus-daemon is not installed");
    bus_ = std::make_unique<test::PrivateSessionBus>(folder_.path());
    // When the bus gives no address, its captured output becomes the failure message.
    QVERIFY2(!bus_->Address().isEmpty(), qPrintable(bus_->Output()));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->Address().toUtf8());
}

void Test_sessionnotifier::cleanupTestCase() {
    Kill(standIn_);
    bus_.reset();
}

void Test_sessionnotifier::cleanup() {
    // Runs after every test function and every data row, so one case's popups never show up in the
    // next case's PopupLines.
    ClosePopups();
}

void Test_sessionnotifier::popupOnX() {
    SessionNotifier notifier;
    // Turning desktop notifications off forces the popup route whatever the platform is.
    notifier.SetUsesDesktopNotifications(false);
    notifier.ShowNotification(QStringLiteral("本次成功备份 2 个文件"),
                              QStringLiteral("总大小 2 KB"),
                              QStringLiteral("备份时间: \n2024-05-01 10:00:00"));
    QCOMPARE(PopupLines(), QStringList{QStringLiteral("本次成功备份 2 个文件")});
}

// Runs before the stand-in starts: the bus has no notification service.
void Test_sessionnotifier::popupWhenNoServiceTakesIt() {
    SessionNotifier notifier;
    notifier.SetUsesDesktopNotifications(true);
    notifier.ShowNotification(QStringLiteral("错误提示:"), QString(),
                              QStringLiteral("目标文件夹未设置!!!"));
    // The popup comes only after the desktop route has failed, which happens asynchronously, so
    // the test polls for up to 10 s.
    QVERIFY(QTest::qWaitFor([] { return !PopupLines().isEmpty(); }, 10000));
    QCOMPARE(PopupLines(), QStringList{QStringLiteral("错误提示:")});
}

// The expected body is line2, a newline, then text when line2 is not empty, and text alone
// otherwise. For example, "总大小 2 KB" + "\n" + "备份时间: …" gives the summary row's body, while
// "failure" has only its text. Urgency is 2 for the failure row and 1 for the others.
void Test_sessionnotifier::desktopNotificationOnWayland_data() {
    QTest::addColumn<QString>("line1");
    QTest::addColumn<QString>("line2");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("urgency");
    // clang-format off
    QTest::newRow("summary") << QStringLiteral("本次成功备份 2 个文件") << QStringLiteral("总大小 2 KB")
        << QStringLiteral("备份时间: \n2024-05-01 10:00:00")
        << QStringLiteral("总大小 2 KB\n备份时间: \n2024-05-01 10:00:00") << 1;
    QTest::newRow("failure") << QStringLiteral("错误提示:") << QString()
        << QStringLiteral("目标文件夹未设置!!!") << QStringLiteral("目标文件夹未设置!!!") << 2;
    QTest::newRow("disk arrived") << QStringLiteral("提示:") << QString()
        << QStringLiteral("检测到备份磁盘，自动开始备份")
        << QStringLiteral("检测到备份磁盘，自动开始备份") << 1;
    // clang-format on
}

void Test_sessionnotifier::desktopNotificationOnWayland() {
    QFETCH(QString, line1);
    QFETCH(QString, line2);
    QFETCH(QString, text);
    QFETCH(QString, body);
    QFETCH(int, urgency);
    const QString record = folder_.filePath(QStringLiteral("calls.jsonl"));
    if (standIn_.state() == QProcess::NotRunning) {
        standIn_.start(kStandIn, {record});
        QVERIFY(QTest::qWaitFor([&] { return standIn_.canReadLine(); }, 10000));
    }
    // Removing the record means the read below sees only this row's call.
    QFile::remove(record);

    SessionNotifier notifier;
    notifier.SetUsesDesktopNotifications(true);
    notifier.ShowNotification(line1, line2, text);
    QFile file(record);
    QVERIFY(QTest::qWaitFor([&] { return file.exists() && file.size() > 0; }, 10000));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Only the first recorded call, one JSON object per line, is checked.
    const QJsonObject call = QJsonDocument::fromJson(file.readLine()).object();
    QCOMPARE(call.value(QStringLiteral("summary")).toString(), line1);
    QCOMPARE(call.value(QStringLiteral("body")).toString(), body);
    QCOMPARE(call.value(QStringLiteral("app_name")).toString(), QStringLiteral("Quorvel文件快备"));
    QCOMPARE(
        call.value(QStringLiteral("hints")).toObject().value(QStringLiteral("urgency")).toInt(),
        urgency);
    // The service took it: no popup as well.
    QTest::qWait(200);
    // The 200 ms wait gives any fallback popup time to show before the test asserts there is none.
    QVERIFY(PopupLines().isEmpty());
}

QTEST_MAIN(Test_sessionnotifier)
#include "tst_sessionnotifier.moc"
