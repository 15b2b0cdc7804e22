// The channel between a start and the running program, without any window:
// the answers to a backup request, the outcome coming across, a stop.
#include "RemoteRequester.h"
#include "ScopedEnv.h"
#include "engine/InstanceChannel.h"
#include "engine/WindowMessages.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <optional>

using namespace quorvel;
using test::RemoteRequester;

namespace {

// Stands for the window: counts the activations it receives.
class Receiver final : public QObject {
public:
    // Counts the MSG_SHOW_CONSOLE events delivered here. The tests expect it to stay at zero
    // through every backup request and to reach one only after SendActivation.
    int activations = 0;
    bool event(QEvent* event) override {
        // The event type is compared as an int because MSG_SHOW_CONSOLE is a custom event number.
        // Returning true marks the event as handled, and every other event goes to QObject::event
        // so the usual QObject handling still runs.
        if (int(event->type()) == MSG_SHOW_CONSOLE) {
            ++activations;
            return true;
        }
        return QObject::event(event);
    }
};

} // namespace

class TestInstanceChannel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void outcomeSurvivesTheJourney();
    void nobodyListening();
    void notReadyYet();
    void refused();
    void startedThenDoneThenStop();
    void activationStillShowsTheConsole();

private:
    // Each test gets a fresh temporary directory as XDG_RUNTIME_DIR, made in init and dropped in
    // cleanup.
    std::unique_ptr<QTemporaryDir> runtime_;
    std::optional<test::ScopedEnv> runtimeEnv_;
};

void TestInstanceChannel::init() {
    runtime_ = std::make_unique<QTemporaryDir>();
    runtimeEnv_.emplace("XDG_RUNTIME_DIR", QFile::encodeName(runtime_->path()));
}

void TestInstanceChannel::cleanup() {
    // Cleanup runs in the reverse order of init: the variable is restored before the directory it
    // points at is deleted.
    runtimeEnv_.reset();
    runtime_.reset();
}

// Every field goes through BackupOutcomeToJson and BackupOutcomeFromJson. Several strings carry
// newlines, and yet the JSON must stay on one line.
void TestInstanceChannel::outcomeSurvivesTheJourney() {
    BackupOutcome outcome;
    outcome.passes = 2;
    outcome.ending = TaskEnding::TargetFull;
    outcome.stopped = true;
    outcome.filesCopied = 7;
    // A name that is not UTF-8 keeps its bytes (the path codec's surrogates).
    const QString gbk = QString::fromUtf16(u"/src/\xdcb2\xdce2\xdcca\xdcd4.txt");
    outcome.failedFiles = {{gbk, QStringLiteral("失败")}, {QStringLiteral("/a\nb"), QString()}};
    outcome.abandonedSources = {QStringLiteral("/src：出错")};
    outcome.specialSkipped = 3;
    outcome.roundedTimes = 4;
    outcome.summary = {QStringLiteral("本次成功备份 7 个文件"), QStringLiteral("备份时间: \n2024")};
    outcome.error = QStringLiteral("错误");
    const QByteArray json = BackupOutcomeToJson(outcome);
    QVERIFY(!json.contains('\n')); // one line
    const std::optional<BackupOutcome> back = BackupOutcomeFromJson(json);
    QVERIFY(back);
    QCOMPARE(back->passes, 2);
    QCOMPARE(back->ending, TaskEnding::TargetFull);
    QVERIFY(back->stopped);
    QCOMPARE(back->filesCopied, 7);
    QCOMPARE(back->failedFiles.size(), 2);
    QCOMPARE(back->failedFiles[0].path, gbk);
    QCOMPARE(back->failedFiles[1].path, QStringLiteral("/a\nb"));
    QCOMPARE(back->abandonedSources, outcome.abandonedSources);
    QCOMPARE(back->specialSkipped, 3);
    QCOMPARE(back->roundedTimes, 4);
    QCOMPARE(back->summary, outcome.summary);
    QCOMPARE(back->error, outcome.error);

    // Text that is not JSON fails to parse. So does an ending value of 99, which gives no
    // TaskEnding, and both give an empty optional.
    QVERIFY(!BackupOutcomeFromJson("not json"));
    QVERIFY(!BackupOutcomeFromJson(R"({"ending": 99})"));
}

void TestInstanceChannel::nobodyListening() {
    // With no server listening, the request ends as NoProgram within the timeout of 300.
    // InstanceListening with the same timeout reports false.
    const RemoteBackup remote = RequestRemoteBackup({}, {}, 300);
    QCOMPARE(remote.state, RemoteBackup::State::NoProgram);
    QVERIFY(!InstanceListening(300));
}

void TestInstanceChannel::notReadyYet() {
    Receiver receiver;
    InstanceServer server(&receiver);
    QVERIFY(server.Listen());
    QVERIFY(InstanceListening());
    RemoteRequester request;
    // startBackup was never set, so the running program answers Starting. It then does not keep
    // the request waiting.
    QTRY_VERIFY(request.Done());
    QCOMPARE(request.Result().state, RemoteBackup::State::Starting);
    QVERIFY(!server.Waiting());
}

void TestInstanceChannel::refused() {
    Receiver receiver;
    InstanceServer server(&receiver);
    QVERIFY(server.Listen());
    // A non-empty string returned by startBackup is a refusal. It reaches the requester word for
    // word, and the request never counts as started.
    server.startBackup = [] { return QStringLiteral("Quorvel文件快备正在恢复数据"); };
    RemoteRequester request;
    QTRY_VERIFY(request.Done());
    QCOMPARE(request.Result().state, RemoteBackup::State::Refused);
    QCOMPARE(request.Result().refusal, QStringLiteral("Quorvel文件快备正在恢复数据"));
    QVERIFY(!request.Started());
    QVERIFY(!server.Waiting());
}

void TestInstanceChannel::startedThenDoneThenStop() {
    Receiver receiver;
    InstanceServer server(&receiver);
    QVERIFY(server.Listen());
    int starts = 0;
    int stops = 0;
    // An empty string accepts the request, and the server then waits to send the outcome.
    server.startBackup = [&] {
        ++starts;
        return QString();
    };
    server.stopBackup = [&] { ++stops; };

    // Started; the outcome of the task comes across at its end.
    {
        RemoteRequester request;
        QTRY_VERIFY(request.Started());
        QVERIFY(server.Waiting());
        // Being started is not being done: the request stays open until BackupEnded.
        QVERIFY(!request.Done());
        BackupOutcome outcome;
        outcome.filesCopied = 3;
        outcome.summary = {QStringLiteral("本次成功备份 3 个文件")};
        server.BackupEnded(outcome);
        QTRY_VERIFY(request.Done());
        QCOMPARE(request.Result().state, RemoteBackup::State::Finished);
        QCOMPARE(request.Result().outcome.filesCopied, 3);
        QCOMPARE(request.Result().outcome.summary, outcome.summary);
        QVERIFY(!server.Waiting());
    }
    // A stop asked for while waiting reaches the program once.
    {
        std::atomic<bool> stopNow{false};
        // The requester polls this predicate while it waits. Once the predicate turns true, the
        // stop reaches the server's stopBackup.
        RemoteRequester request([&stopNow] { return stopNow.load(); });
        QTRY_VERIFY(request.Started());
        stopNow = true;
        QTRY_COMPARE(stops, 1);
        // The predicate stays true for these 600 ms, yet stops must still be 1, so the stop is
        // forwarded only once.
        QTest::qWait(600);
        QCOMPARE(stops, 1);
        BackupOutcome outcome;
        outcome.stopped = true;
        server.BackupEnded(outcome);
        QTRY_VERIFY(request.Done());
        QVERIFY(request.Result().outcome.stopped);
    }
    // The program going away before the end is no outcome.
    {
        auto gone = std::make_unique<InstanceServer>(&receiver);
        QVERIFY(gone->Listen());
        gone->startBackup = [] { return QString(); };
        RemoteRequester request;
        QTRY_VERIFY(request.Started());
        // Destroying the server while the request is open ends the request as Lost, not Finished.
        gone.reset();
        QTRY_VERIFY(request.Done());
        QCOMPARE(request.Result().state, RemoteBackup::State::Lost);
    }
    // Only the first two blocks ran this server's startBackup; the third request was answered by
    // gone, whose callback counts nothing.
    QCOMPARE(starts, 2);
    QCOMPARE(receiver.activations, 0);
}

void TestInstanceChannel::activationStillShowsTheConsole() {
    Receiver receiver;
    InstanceServer server(&receiver);
    QVERIFY(server.Listen());
    // SendActivation is the one path here that reaches the receiver, as a single MSG_SHOW_CONSOLE
    // event.
    QVERIFY(SendActivation());
    QTRY_COMPARE(receiver.activations, 1);
}

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "tst_instancechannel.moc"
