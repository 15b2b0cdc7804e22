/*
 * Tests the guards that keep one running program: the per-user instance lock in the runtime
 * folder, the activation socket served by InstanceServer, the command line's backup request, and
 * the lock each program folder takes. init gives every test function and row its own runtime
 * folder and program folder through scoped environment variables, so one test's locks and sockets
 * cannot reach the next; cleanup puts the variables back before deleting the folders. Some tests
 * start the real executable through Instance as a separate process. Others run TMainForm and
 * InstanceServer in this process and let a child process or a requester thread talk to them.
 */
#include "app/CommandLineLink.h"
#include "catalogue/CatalogueStore.h"
#include "engine/InstanceChannel.h"
#include "gui/MainForm.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramFolderLock.h"
#include "support/ConsoleFixture.h"
#include "support/RemoteRequester.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace quorvel;
using namespace quorvel::test;
using quorvel::test::ScriptedPrompts;
using quorvel::test::TestProgramFolder;

namespace {

// A run of the real program, killed and reaped when it goes out of scope,
// whatever the test's outcome.
class Instance {
public:
    // Starts the executable at once, with the offscreen platform so no display is needed, and with
    // the given folder as its program folder. Standard output and standard error are merged, so
    // output() has both for failure messages.
    explicit Instance(const QString& home) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QUORVEL_HOME"), home);
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral(QUORVEL_EXECUTABLE), QStringList());
    }
    // Kills only a process that is still running, then waits up to 30 s to reap it, so no child
    // outlives the test that made it.
    ~Instance() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(30000);
        }
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    QProcess& process() { return process_; }
    // readAll drains the buffer, so each call returns only what arrived since the previous call.
    QString output() { return QString::fromLocal8Bit(process_.readAll()); }

private:
    QProcess process_;
};

// Returns false while another holder has the lock and true when nobody has it; the probe is thrown
// away on return.
bool LockIsFree() {
    InstanceLock probe;
    return probe.Acquire();
}

// A running instance is up once its activation socket takes a connection.
bool WaitUntilListening(Instance& instance) {
    // The running check comes first: once the process has exited, SendActivation is skipped and
    // the wait runs out its 30 s and returns false.
    return QTest::qWaitFor(
        [&] { return instance.process().state() == QProcess::Running && SendActivation(500); },
        30000);
}

// Keeps only the permission bits (07777 masks off the file-type bits), so a private folder gives
// 0700; lstat reports a symlink's own mode, and any failure gives -1.
int FolderMode(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// Qt Test runs each slot once per row of its _data table, and it runs init before and cleanup
// after every row.
class Test_singleinstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void secondStartExits_data();
    void secondStartExits();
    void killedInstanceDoesNotBlockStart();
    void lockFilePath_data();
    void lockFilePath();
    void commandLineBackupIsTold();
    void backupRequestsReachTheWindow();
    void requestForAnotherProgramFolder_data();
    void requestForAnotherProgramFolder();
    void programFolderLockKeepsOneRunPerFolder();

private:
    // Held as pointers so that clearing the vector hands each variable its saved value back.
    std::vector<std::unique_ptr<ScopedEnv>> environment_;
    std::unique_ptr<QTemporaryDir> runtime_;
    std::unique_ptr<QTemporaryDir> home_;
};

void Test_singleinstance::initTestCase() {
    // Fails the whole case at the start if the build-time executable path is not runnable, instead
    // of letting each test time out.
    QVERIFY(QFileInfo(QStringLiteral(QUORVEL_EXECUTABLE)).isExecutable());
}

// Each test gets a runtime folder of its own, so the lock and the socket are
// private to it, and a program folder for the instances it starts.
void Test_singleinstance::init() {
    runtime_ = std::make_unique<QTemporaryDir>();
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(runtime_->isValid());
    QVERIFY(home_->isValid());
    // Tests may change TMPDIR too; each variable gets its old value back.
    environment_.push_back(std::make_unique<ScopedEnv>("TMPDIR", qgetenv("TMPDIR")));
    // Points the runtime folder at runtime_, so InstanceLock::LockFilePath and the socket path
    // fall inside it, as killedInstanceDoesNotBlockStart checks.
    environment_.push_back(
        std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", QFile::encodeName(runtime_->path())));
    environment_.push_back(
        std::make_unique<ScopedEnv>("QUORVEL_HOME", QFile::encodeName(home_->path())));
}

void Test_singleinstance::cleanup() {
    // The environment is restored before the folders it named are removed.
    environment_.clear();
    runtime_.reset();
    home_.reset();
}

void Test_singleinstance::cleanupTestCase() {
    cleanup();
}

void Test_singleinstance::secondStartExits_data() {
    QTest::addColumn<bool>("listening");
    QTest::newRow("console listening") << true;
    QTest::newRow("nobody listening") << false;
}

// The test takes the lock itself, so the process it starts is a second instance. That process must
// exit with code 0 and create nothing in its program folder, whether or not anyone answers on the
// socket.
void Test_singleinstance::secondStartExits() {
    QFETCH(bool, listening);
    InstanceLock lock;
    QVERIFY(lock.Acquire());

    TestProgramFolder folder;
    ScriptedPrompts prompts;
    TMainForm form(prompts);
    InstanceServer server(&form);
    if (listening) {
        // The form is created hidden and starts listening only afterwards, so becoming visible at
        // 166 can only come from the second start's activation.
        QVERIFY(form.FormCreate());
        QVERIFY(!form.isVisible());
        QVERIFY(server.Listen());
    }

    Instance second(home_->path());
    QVERIFY2(second.process().waitForFinished(60000), qPrintable(second.output()));
    const QString output = second.output();
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QVERIFY2(second.process().exitCode() == 0, qPrintable(output));
    // It never got as far as its own catalogue.
    QVERIFY2(QDir(home_->path()).isEmpty(), qPrintable(QDir(home_->path()).entryList().join(u' ')));

    if (listening) {
        QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 15000);
        QCOMPARE(Views(form)->currentWidget(), View(form, Panel::Welcome));
    }
    // The second instance's exit did not take the test's lock away.
    QVERIFY(lock.Held());
    QVERIFY(!LockIsFree());
}

void Test_singleinstance::killedInstanceDoesNotBlockStart() {
    // The path must lie under runtime_, which shows that the XDG_RUNTIME_DIR set in init is
    // honoured.
    const QString lockFile = InstanceLock::LockFilePath();
    QVERIFY(lockFile.startsWith(runtime_->path()));
    QVERIFY(LockIsFree());

    {
        Instance first(home_->path());
        QVERIFY2(WaitUntilListening(first), qPrintable(first.output()));
        QVERIFY(!LockIsFree());
        // Listening comes before the catalogue: let it get that far too.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home_->filePath(QLatin1String(kCatalogueFileName))),
                                 30000);

        first.process().kill(); // SIGKILL: no chance to tidy up
        QVERIFY(first.process().waitForFinished(30000));
        QCOMPARE(first.process().exitStatus(), QProcess::CrashExit);
    }

    // The lock file and the socket outlive the kill, yet the lock is free, so holding the lock
    // ends with its process and not with the removal of the file.
    QVERIFY(QFile::exists(lockFile));
    QVERIFY(QFileInfo::exists(InstanceServer::SocketPath())); // left behind as well
    QVERIFY(LockIsFree());

    // A new start takes over the lock and the stale socket.
    Instance next(home_->path());
    QVERIFY2(WaitUntilListening(next), qPrintable(next.output()));
    QVERIFY(!LockIsFree());
    QCOMPARE(next.process().state(), QProcess::Running);
}

void Test_singleinstance::lockFilePath_data() {
    QTest::addColumn<bool>("useRuntime");
    QTest::addColumn<bool>("useTmp");
    QTest::addColumn<bool>("loosenFirst");
    // The first row uses the runtime folder. The other rows unset it, so a per-user folder is
    // used: under TMPDIR when it is set, otherwise under /tmp.
    QTest::newRow("runtime folder") << true << true << false;
    QTest::newRow("private folder under TMPDIR") << false << true << false;
    QTest::newRow("private folder under /tmp") << false << false << false;
    // The folder is made in advance with mode 0755, to check that an existing folder left too open
    // is tightened to 0700.
    QTest::newRow("private folder under /tmp, too open") << false << false << true;
}

void Test_singleinstance::lockFilePath() {
    QFETCH(bool, useRuntime);
    QFETCH(bool, useTmp);
    QFETCH(bool, loosenFirst);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    if (!useRuntime)
        qunsetenv("XDG_RUNTIME_DIR");
    if (useTmp)
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    else
        qunsetenv("TMPDIR");

    // The per-user name ends in the numeric uid; for example, uid 1000 gives a name ending in
    // -1000.
    const QString own = QStringLiteral("/QuorvelBackup-%1").arg(::getuid());
    const QString fallback = (useTmp ? tmp.path() : QStringLiteral("/tmp")) + own;
    if (loosenFirst) {
        QVERIFY(QDir().mkpath(fallback));
        QVERIFY(::chmod(QFile::encodeName(fallback).constData(), 0755) == 0);
    }

    const QString folder = useRuntime ? runtime_->path() : fallback;
    QCOMPARE(InstanceLock::LockFilePath(), folder + QStringLiteral("/__CM_CHECK_QuorvelBackup"));
    if (!useRuntime) {
        // The lock path is asked for first; afterwards the folder must be a directory owned by
        // this user with mode exactly 0700.
        QCOMPARE(FolderMode(fallback), 0700);
        QVERIFY(QFileInfo(fallback).isDir());
        QCOMPARE(QFileInfo(fallback).ownerId(), uint(::getuid()));
    }
}

void Test_singleinstance::commandLineBackupIsTold() {
    ScriptedPrompts prompts;
    // One information prompt is expected, with the fixed caption and the text
    // CommandLineBackupRunningText returns. IsCommandLineBackupHolder accepts
    // kCommandLineBackupHolder and rejects an empty holder name.
    TellCommandLineBackupRunning(prompts);
    QCOMPARE(prompts.asked().size(), 1);
    QCOMPARE(prompts.asked()[0].caption, QStringLiteral("提示"));
    QCOMPARE(prompts.asked()[0].icon, PromptIcon::Information);
    QCOMPARE(prompts.asked()[0].text, CommandLineBackupRunningText());
    QVERIFY(IsCommandLineBackupHolder(kCommandLineBackupHolder));
    QVERIFY(!IsCommandLineBackupHolder(QByteArray()));
}

// The command line's request runs a backup as "立即备份" does, is refused
// while the window is busy, and learns how the task went.
void Test_singleinstance::backupRequestsReachTheWindow() {
    TestProgramFolder folder;
    ScriptedPrompts prompts;
    TMainForm form(prompts);
    InstanceServer channel(&form);
    QVERIFY(channel.Listen());
    QVERIFY(form.FormCreate());
    // The request handler is wired only after the server listens and the form exists.
    ServeBackupRequests(channel, form);

    // While the form is claimed for editing, a request is answered Refused with a reason. The next
    // request is accepted only after EnterView succeeds.
    form.ClaimEditing();
    {
        // Each requester lives in its own block, so it is destroyed before the next one is made.
        test::RemoteRequester request;
        QTRY_VERIFY(request.Done());
        QCOMPARE(request.Result().state, RemoteBackup::State::Refused);
        QVERIFY2(request.Result().refusal.contains("请先离开这个视图"),
                 qPrintable(request.Result().refusal));
    }
    QVERIFY(form.EnterView());
    {
        test::RemoteRequester request;
        QTRY_VERIFY(request.Started());
        // (The task may be over already: nothing is set up.)
        QCOMPARE(Views(form)->currentWidget(), View(form, Panel::Progress));
        // Nothing is set up, so the task ends at once, and says why.
        QTRY_VERIFY_WITH_TIMEOUT(request.Done(), 30000);
        // With no target folder the run ends after zero passes with TargetNotSet, and the form
        // returns to Idle.
        QCOMPARE(request.Result().state, RemoteBackup::State::Finished);
        QCOMPARE(request.Result().outcome.ending, TaskEnding::TargetNotSet);
        QCOMPARE(request.Result().outcome.passes, 0);
        QCOMPARE(form.State(), Idle);
    }
}

// A command line on another program folder is turned away and told this
// program's folder; one on the same folder, however spelt, is served.
void Test_singleinstance::requestForAnotherProgramFolder_data() {
    QTest::addColumn<bool>("sameFolder");
    QTest::newRow("another program folder") << false;
    QTest::newRow("this one, through a link") << true;
}

void Test_singleinstance::requestForAnotherProgramFolder() {
    QFETCH(bool, sameFolder);
    TestProgramFolder folder;
    QTemporaryDir other;
    // The two cases are a real folder that is not the program folder, and a symlink that resolves
    // to the program folder under another spelling.
    QString asked = other.path() + QStringLiteral("/home/");
    if (sameFolder) {
        asked = other.path() + QStringLiteral("/link");
        QVERIFY(QFile::link(folder.path(), asked));
    } else {
        QVERIFY(QDir().mkpath(asked));
    }
    ScriptedPrompts prompts;
    TMainForm form(prompts);
    InstanceServer channel(&form);
    QVERIFY(channel.Listen());
    QVERIFY(form.FormCreate());
    ServeBackupRequests(channel, form);

    RemoteBackup result;
    bool started = false;
    // RequestRemoteBackup runs on its own thread while QTRY_VERIFY_WITH_TIMEOUT keeps this
    // thread's event loop serving the form. started and result are read only after the thread has
    // finished.
    std::unique_ptr<QThread> requester(QThread::create(
        [&] { result = RequestRemoteBackup([&started] { started = true; }, {}, 2000, asked); }));
    requester->start();
    QTRY_VERIFY_WITH_TIMEOUT(requester->isFinished(), 30000);
    if (sameFolder) {
        QVERIFY(started);
        QCOMPARE(result.state, RemoteBackup::State::Finished);
        QCOMPARE(result.outcome.ending, TaskEnding::TargetNotSet);
    } else {
        QVERIFY(!started);
        QCOMPARE(result.state, RemoteBackup::State::Elsewhere);
        // The Elsewhere reply carries this program's folder, so the command line can tell the user
        // where the running program works.
        QCOMPARE(result.programFolder, ProgramFolder());
        // A request turned away never switches the window to the progress view.
        QVERIFY(Views(form)->currentWidget() != View(form, Panel::Progress));
    }
    QCOMPARE(form.State(), Idle);
}

// One run per program folder, however the folder is spelt; other folders
// are free.
void Test_singleinstance::programFolderLockKeepsOneRunPerFolder() {
    QTemporaryDir one;
    QTemporaryDir two;
    // two holds a symlink to one, so the same folder can be reached through two spellings.
    QVERIFY(QFile::link(one.path(), two.path() + QStringLiteral("/link")));
    {
        ProgramFolderLock first;
        QVERIFY(first.Acquire(one.path() + QStringLiteral("/")));
        QVERIFY(first.Held());
        ProgramFolderLock again;
        // With a trailing slash, without one, or through the link, the folder is the same one and
        // is refused. two itself is a different folder and is granted.
        QVERIFY(!again.Acquire(one.path()));
        ProgramFolderLock throughLink;
        QVERIFY(!throughLink.Acquire(two.path() + QStringLiteral("/link/")));
        ProgramFolderLock other;
        QVERIFY(other.Acquire(two.path()));
    }
    {
        // Released with its holder.
        ProgramFolderLock after;
        // All four locks were destroyed at the end of the block, so the folder can be taken again.
        QVERIFY(after.Acquire(one.path()));
    }
    // The lock lives in the program folder itself, and names its holder.
    QCOMPARE(ProgramFolderLock::LockFilePath(one.path()),
             one.filePath(QStringLiteral("Quorvel.lock")));
    {
        ProgramFolderLock named;
        // The holder's name is stored with the lock. HolderOf reads back this process's pid and
        // that name while the lock is held.
        QVERIFY(named.Acquire(one.path(), QStringLiteral("quorvel-cli 重建")));
        const ProgramFolderLock::Holder holder = ProgramFolderLock::HolderOf(one.path());
        QCOMPARE(holder.pid, qint64(QCoreApplication::applicationPid()));
        QCOMPARE(holder.program, QStringLiteral("quorvel-cli 重建"));
    }
}

QTEST_MAIN(Test_singleinstance)
#include "tst_singleinstance.moc"
