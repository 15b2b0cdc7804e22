#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "config/SettingsStore.h"
#include "engine/TaskThread.h"
#include "engine/WindowMessages.h"
#include "engine/WorkLog.h"
#include "gui/ElidedLabel.h"
#include "gui/MainForm.h"
#include "gui/ProgressPanel.h"
#include "gui/TrayTip.h"
#include "gui/WindowPlacement.h"
#include "platform/ProgramFolder.h"
#include "support/ConsoleFixture.h"
#include "support/FakeClock.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/TestVolumes.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace quorvel;
using namespace quorvel::test;
using quorvel::test::ReadAll;
using quorvel::test::ScriptedPrompts;
using quorvel::test::TestProgramFolder;
using quorvel::test::WriteAll;

Q_DECLARE_METATYPE(quorvel::ConsoleState)
Q_DECLARE_METATYPE(quorvel::PromptButton)

namespace {

// One console over its own empty program folder. The members are built in
// this order and torn down in reverse, so the window goes before its folder.
using Console = ConsoleFixture;

// Ends the test program if the window thread hangs (a deadlock would
// otherwise only show as the suite's time-out).
class Watchdog {
public:
    explicit Watchdog(int seconds)
        : thread_([this, seconds] {
              for (int i = 0; i < seconds * 10 && !done_; ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              if (!done_)
                  qFatal("the window thread hung");
          }) {}
    ~Watchdog() {
        done_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

int FileMode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QString CurrentView(const TMainForm& form) {
    return Views(form)->currentWidget() ? Views(form)->currentWidget()->objectName() : QString();
}

// A catalogue file that SQLCipher opens only with its own key.
void WriteCatalogueWithKey(const QString& path, const QByteArray& key) {
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_key(db, key.constData(), int(key.size())), SQLITE_OK);
    const int rc = sqlite3_exec(db,
                                "CREATE TABLE SystemInfo(ID, InfoName, InfoValue);"
                                "INSERT INTO SystemInfo VALUES (1, 'a', 'b');",
                                nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
}

} // namespace

class Test_mainform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowSizeFor_data();
    void windowSizeFor();
    void formCreateOnEmptyFolder();
    void exitAnsweredNo_data();
    void exitAnsweredNo();
    void exitAnsweredYes();
    void closeWithoutConfirmationKeepsRunning();
    void showConsoleMessage_data();
    void showConsoleMessage();
    void progressListKeepsLatestLines();
    void firstTick_data();
    void firstTick();
    void unopenableCatalogue_data();
    void unopenableCatalogue();
    void programFolderNotWritable_data();
    void programFolderNotWritable();
    void failedSettingsLoadNeverSavesOver();
    void progressViewOperations();
    void fileNameIsCutToTheLabel_data();
    void fileNameIsCutToTheLabel();
    void firstStartStoresTheSettings();
    void exitWithARequestPending();
    void dueBackupDuringTheExitQuestion_data();
    void dueBackupDuringTheExitQuestion();
    void restoreFromTheTaskbarDuringATask_data();
    void restoreFromTheTaskbarDuringATask();
    void welcomeTipAtTheTrayUntilTheFirstTick();
};

void Test_mainform::windowSizeFor_data() {
    QTest::addColumn<int>("ppi");
    QTest::addColumn<QSize>("size");
    QTest::newRow("96") << 96 << QSize(420, 370);
    QTest::newRow("120") << 120 << QSize(525, 462);
    QTest::newRow("144") << 144 << QSize(630, 555);
}

void Test_mainform::windowSizeFor() {
    QFETCH(int, ppi);
    QFETCH(QSize, size);
    QCOMPARE(WindowPlacement::WindowSizeFor(ppi), size);
}

void Test_mainform::formCreateOnEmptyFolder() {
    Console console;
    TMainForm& form = console.form;
    const QString catalogue = console.folder.file(QLatin1String(kCatalogueFileName));
    QVERIFY(!QFile::exists(catalogue));

    QVERIFY(form.FormCreate());
    QVERIFY(!form.ExitConfirmed());
    QVERIFY(QFile::exists(catalogue));
    QCOMPARE(FileMode(catalogue), 0600);
    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel文件快备"));
    QCOMPARE(form.minimumSize(), WindowPlacement::WindowSizeFor(96));
    QCOMPARE(form.maximumSize(), WindowPlacement::WindowSizeFor(96));
    QVERIFY(MainTimer(form)->isActive());
    QCOMPARE(console.prompts.asked().size(), 0);

    // The welcome view, before and after the window is first shown.
    QWidget* panel1 = View(form, Panel::Welcome);
    QLabel* welcome = form.findChild<QLabel*>(QStringLiteral("LabelWelcome"));
    QVERIFY(panel1);
    QCOMPARE(welcome->text(), QStringLiteral("欢迎使用Quorvel文件快备!"));
    QCOMPARE(welcome->parentWidget(), panel1);
    for (const bool shown : {false, true}) {
        if (shown) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
        }
        QCOMPARE(CurrentView(form), QStringLiteral("Panel1"));
        QCOMPARE(StatusText(form), QStringLiteral("欢迎使用!"));
        QVERIFY2(panel1->width() > welcome->width(), qPrintable(QString::number(panel1->width())));
        const int centred = (panel1->width() - welcome->width()) / 2;
        QVERIFY2(qAbs(welcome->x() - centred) <= 1,
                 qPrintable(QStringLiteral("label at %1, centre %2, panel %3, label %4")
                                .arg(welcome->x())
                                .arg(centred)
                                .arg(panel1->width())
                                .arg(welcome->width())));
    }
}

void Test_mainform::exitAnsweredNo_data() {
    QTest::addColumn<bool>("timerActive");
    QTest::newRow("timer running") << true;
    QTest::newRow("timer stopped") << false;
}

void Test_mainform::exitAnsweredNo() {
    QFETCH(bool, timerActive);
    Console console;
    TMainForm& form = console.form;
    QVERIFY(form.FormCreate());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (!timerActive)
        MainTimer(form)->stop();
    const int interval = MainTimer(form)->interval();

    console.prompts.setNextAnswer(No);
    form.MMF_ExitClick();

    QCOMPARE(console.prompts.asked().size(), 1);
    const PromptRequest& asked = console.prompts.asked().first();
    QCOMPARE(asked.caption, QStringLiteral("退出系统"));
    QCOMPARE(asked.text,
             QStringLiteral(
                 "您确定要退出Quorvel文件快备吗？\n提示：退出备份系统后，将无法执行备份任务。"));
    QCOMPARE(asked.icon, PromptIcon::Question);
    QCOMPARE(asked.buttons, int(Yes | No));
    QCOMPARE(asked.defaultButton, No);

    QCOMPARE(MainTimer(form)->isActive(), timerActive);
    QCOMPARE(MainTimer(form)->interval(), interval);
    QVERIFY(!form.ExitConfirmed());
    QVERIFY(form.isVisible());
    QVERIFY(TaskThread(form));
    QVERIFY(TaskThread(form)->isRunning());
}

void Test_mainform::exitAnsweredYes() {
    Console console;
    TMainForm& form = console.form;
    QVERIFY(form.FormCreate());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString catalogue = console.folder.file(QLatin1String(kCatalogueFileName));
    QVERIFY(QFile::setPermissions(catalogue, QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ReadGroup | QFile::ReadOther));

    console.prompts.setNextAnswer(Yes);
    form.MMF_ExitClick();

    QCOMPARE(console.prompts.asked().size(), 1);
    QVERIFY(form.ExitConfirmed());
    QVERIFY(!form.isVisible());
    QVERIFY(TaskThread(form) == nullptr);
    QCOMPARE(FileMode(catalogue), 0600); // made private again on the way out
}

void Test_mainform::closeWithoutConfirmationKeepsRunning() {
    Console console;
    TMainForm& form = console.form;
    QVERIFY(form.FormCreate());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QVERIFY(!form.close());
    QVERIFY2(form.isHidden() || form.isMinimized(), "the window should go to the tray or minimise");
    QVERIFY(!form.ExitConfirmed());
    QVERIFY(TaskThread(form));
    QVERIFY(TaskThread(form)->isRunning());
    QCOMPARE(console.prompts.asked().size(), 0);
}

void Test_mainform::showConsoleMessage_data() {
    QTest::addColumn<ConsoleState>("state");
    QTest::addColumn<QString>("view");
    QTest::addColumn<ConsoleState>("stateAfter");
    QTest::newRow("idle") << Idle << QStringLiteral("Panel1") << Idle;
    QTest::newRow("editing") << Editing << QStringLiteral("Panel1") << Idle;
    QTest::newRow("backing up") << BackingUp << QStringLiteral("Panel9") << BackingUp;
    QTest::newRow("restoring") << Restoring << QStringLiteral("Panel9") << Restoring;
}

void Test_mainform::showConsoleMessage() {
    QFETCH(ConsoleState, state);
    QFETCH(QString, view);
    QFETCH(ConsoleState, stateAfter);
    Console console;
    TMainForm& form = console.form;
    QVERIFY(form.FormCreate());
    // Leave another view in front, then hide the window to the tray.
    form.MMH_AboutClick();
    QCOMPARE(CurrentView(form), QStringLiteral("Panel8"));
    form.hide();
    QVERIFY(!form.isVisible());
    SetState(form, state);

    QCoreApplication::postEvent(&form, new WindowMessage(MSG_SHOW_CONSOLE));
    QTRY_VERIFY(form.isVisible());
    QCOMPARE(CurrentView(form), view);
    QCOMPARE(form.State(), stateAfter);
    if (view == QLatin1String("Panel1"))
        QCOMPARE(StatusText(form), QStringLiteral("欢迎使用!"));
}

void Test_mainform::progressListKeepsLatestLines() {
    Console console;
    TMainForm& form = console.form;
    QVERIFY(form.FormCreate());
    for (int i = 1; i <= 25; ++i)
        Progress(form).ShowProgressLine(QString::number(i));

    QStringList expected;
    for (int i = 5; i <= 25; ++i)
        expected << QString::number(i);
    QCOMPARE(ProgressListLines(form), expected);
    auto* memo = View(form, Panel::Progress)->findChild<QPlainTextEdit*>();
    QVERIFY(memo);
    // Drawn at most ten times a second, the latest lines exactly.
    QTRY_COMPARE(memo->toPlainText(), expected.join(QLatin1Char('\n')));
}

void Test_mainform::firstTick_data() {
    QTest::addColumn<bool>("isMin");
    QTest::addColumn<bool>("isTop");
    QTest::addColumn<bool>("tray");
    QTest::newRow("minimised start") << true << false << true;
    QTest::newRow("minimised start without a tray host") << true << false << false;
    QTest::newRow("stay on top") << false << true << true;
    QTest::newRow("plain") << false << false << true;
}

void Test_mainform::firstTick() {
    QFETCH(bool, isMin);
    QFETCH(bool, isTop);
    QFETCH(bool, tray);
    Console console;
    TMainForm& form = console.form;
    console.hooks.trayAvailable = [tray] { return tray; };
    QVERIFY(form.FormCreate());
    Settings(form).isMin = isMin; // as if loaded from the catalogue
    Settings(form).isTop = isTop;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!FirstTickDone(form));
    // Leave another view in front: re-applying the window flags must not
    // pass for a fresh show of the console.
    form.MMH_AboutClick();

    QTRY_VERIFY_WITH_TIMEOUT(FirstTickDone(form), 15000);
    // Without a tray host the window could never be found again: minimised.
    QCOMPARE(form.isVisible(), !isMin || !tray);
    QCOMPARE(form.isMinimized(), isMin && !tray);
    QCOMPARE(bool(form.windowFlags() & Qt::WindowStaysOnTopHint), isTop);
    QCOMPARE(MainTimer(form)->interval(), 500);
    if (!isMin)
        QCOMPARE(CurrentView(form), QStringLiteral("Panel8"));
}

void Test_mainform::unopenableCatalogue_data() {
    QTest::addColumn<bool>("otherKey");
    QTest::addColumn<bool>("setAside");
    QTest::newRow("random bytes, kept") << false << false;
    QTest::newRow("catalogue under another key, kept") << true << false;
    QTest::newRow("random bytes, set aside") << false << true;
    QTest::newRow("catalogue under another key, set aside") << true << true;
}

// A catalogue that does not open is named to the user, who may have it set
// aside under a free name and start with a new one; No ends the program
// with nothing changed.
void Test_mainform::unopenableCatalogue() {
    QFETCH(bool, otherKey);
    QFETCH(bool, setAside);
    Console console;
    TMainForm& form = console.form;
    const QString catalogue = console.folder.file(QLatin1String(kCatalogueFileName));
    WriteAll(console.folder.file(QLatin1String(kSetAsideFileName)), "an earlier one");
    if (otherKey) {
        WriteCatalogueWithKey(catalogue, QByteArrayLiteral("not-the-catalogue-key"));
        if (QTest::currentTestFailed())
            return;
    } else {
        QByteArray noise(8192, '\0');
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.data()),
                                              noise.size() / int(sizeof(quint32)));
        WriteAll(catalogue, noise);
    }
    const QByteArray before = ReadAll(catalogue);
    QVERIFY(!before.isEmpty());

    console.prompts.setNextAnswer(setAside ? Yes : No);
    QCOMPARE(form.FormCreate(), setAside);

    QCOMPARE(console.prompts.asked().size(), 1);
    const PromptRequest& asked = console.prompts.asked().first();
    QCOMPARE(asked.caption, QStringLiteral("提示"));
    QCOMPARE(asked.icon, PromptIcon::Question);
    QCOMPARE(asked.buttons, int(Yes | No));
    QVERIFY2(asked.text.contains(catalogue), qPrintable(asked.text));
    QVERIFY2(asked.text.contains(QStringLiteral("密码")), qPrintable(asked.text));

    QStringList files = QDir(console.folder.path()).entryList(QDir::Files | QDir::Hidden);
    files.removeAll(QLatin1String(kDebugLogName));
    files.sort();
    if (!setAside) {
        QVERIFY(form.ExitConfirmed());
        QVERIFY(!form.isVisible());
        QCOMPARE(ReadAll(catalogue), before);
        // Nothing set aside, created or left half-done next to it.
        QCOMPARE(files, QStringList(
                            {QLatin1String(kCatalogueFileName), QLatin1String(kSetAsideFileName)}));
    } else {
        QVERIFY(!form.ExitConfirmed());
        // Kept under the first free name, byte for byte; a new catalogue in
        // its place, with the settings stored.
        QCOMPARE(ReadAll(console.folder.file("qvdb_other(2).mdb")), before);
        QCOMPARE(ReadAll(console.folder.file(QLatin1String(kSetAsideFileName))),
                 QByteArray("an earlier one"));
        QVERIFY(ReadAll(catalogue) != before);
        BackupProperties stored;
        QVERIFY(LoadSettings(stored));
        QCOMPARE(stored.asDBKey, form.Properties().asDBKey);
    }

    const QString log =
        QString::fromUtf8(ReadAll(console.folder.file(QLatin1String(kDebugLogName))));
    QVERIFY2(log.contains(QStringLiteral("数据库不能打开")), qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("pelusdra")), qPrintable(log));
}

void Test_mainform::programFolderNotWritable_data() {
    QTest::addColumn<bool>("readOnlyMount");
    QTest::newRow("a file where the folder should be") << false;
    QTest::newRow("read-only file system") << true;
}

// A program folder the program cannot write to is named at start-up, with
// the reason, instead of the program ending without a word.
void Test_mainform::programFolderNotWritable() {
    QFETCH(bool, readOnlyMount);
    std::unique_ptr<test::TestVolume> volume;
    QTemporaryDir scratch;
    QString folder;
    if (readOnlyMount) {
        REQUIRE_VOLUME(test::TestVolume::Kind::Tmpfs);
        volume = test::TestVolume::Tmpfs(1);
        QVERIFY(volume && volume->RemountReadOnly());
        folder = volume->mountPoint() + "/";
    } else {
        WriteAll(scratch.filePath("file"), "x");
        folder = scratch.filePath("file") + "/QuorvelBackup/";
    }
    Console console;
    SetProgramFolder(folder);
    TMainForm& form = console.form;

    QVERIFY(!form.FormCreate());
    QVERIFY(form.ExitConfirmed());
    QCOMPARE(console.prompts.asked().size(), 1);
    const PromptRequest& told = console.prompts.asked().first();
    QCOMPARE(told.icon, PromptIcon::Error);
    QVERIFY2(told.text.contains(folder), qPrintable(told.text));
    QVERIFY2(
        told.text.contains(readOnlyMount ? QStringLiteral("只读") : QStringLiteral("不是文件夹")),
        qPrintable(told.text));
}

// Settings that could not be read are never saved over: the next option
// changed would otherwise store the defaults in place of the sources.
void Test_mainform::failedSettingsLoadNeverSavesOver() {
    TestProgramFolder folder;
    {
        ScriptedPrompts prompts;
        TMainForm first(prompts);
        QVERIFY(first.FormCreate());
        Settings(first).asSourceDirectory = ">/srv/data|";
        Settings(first).asDestinationDirectory = "/mnt/backup/";
        QVERIFY(first.StoreSettings());
    }
    ScriptedPrompts prompts;
    test::ConsoleHooks hooks;
    TMainForm form(prompts, SystemVolumes(), hooks.Seams());
    hooks.loadSettings = [](BackupProperties& properties) -> bool {
        properties = DefaultBackupProperties(); // half-loaded, then the failure
        throw CatalogueError(QStringLiteral("disk I/O error"));
    };
    QVERIFY(form.FormCreate());
    QVERIFY(!form.SettingsLoaded());
    QCOMPARE(prompts.asked().size(), 1);
    QVERIFY2(prompts.asked().first().text.contains(QStringLiteral("disk I/O error")),
             qPrintable(prompts.asked().first().text));

    RunTopAction(form)->trigger(); // "总在最前" off
    QVERIFY(!form.Properties().isTop);
    QCOMPARE(prompts.asked().size(), 2); // told it was not stored
    QCOMPARE(prompts.asked().last().icon, PromptIcon::Error);

    BackupProperties stored;
    QVERIFY(LoadSettings(stored));
    QCOMPARE(stored.asSourceDirectory, QString(">/srv/data|"));
    QCOMPARE(stored.asDestinationDirectory, QString("/mnt/backup/"));
    QVERIFY(stored.isTop);
}

// The operations the engine drives the progress view with.
void Test_mainform::progressViewOperations() {
    Console console;
    QVERIFY(console.form.FormCreate());
    ProgressView& view = Progress(console.form);

    view.SetStatusText("扫描源文件夹");
    QCOMPARE(LabelTaskName(console.form)->text(), QString("扫描源文件夹"));
    QCOMPARE(StatusText(console.form), QString("扫描源文件夹"));

    view.SetOverallMaximum(3);
    for (int i = 0; i < 4; ++i) // one step more than the maximum stays at the maximum
        view.StepOverallProgress();
    // Drawn at most every few dozen milliseconds, the last values exactly.
    QTRY_COMPARE(ProgressAll(console.form)->value(), 3);
    QTRY_COMPARE(LabelProgress(console.form)->text(), QString("3 / 3"));
    view.ResetOverallProgress();
    QCOMPARE(ProgressAll(console.form)->value(), 0);
    QVERIFY(LabelProgress(console.form)->text().isEmpty());

    for (int i = 0; i < 99; ++i)
        view.StepFileBar();
    QTRY_COMPARE(ProgressFile(console.form)->value(), 99);
    view.StepFileBar(); // reaching 100 wraps to 0
    QTRY_COMPARE(ProgressFile(console.form)->value(), 0);
    view.StepFileBar();
    view.ResetFileBar();
    QCOMPARE(ProgressFile(console.form)->value(), 0);

    view.ShowFileName("/a/b.txt");
    QTRY_COMPARE(LabelFileName(console.form)->FullText(), QString("/a/b.txt"));
    view.ClearProgressLines();
    QVERIFY(LabelFileName(console.form)->text().isEmpty());
    QVERIFY(LabelProgress(console.form)->text().isEmpty());

    QCoreApplication::postEvent(&console.form, new WindowMessage(MSG_FILE_PROGRESS, 42));
    QTRY_COMPARE(ProgressFile(console.form)->value(), 42);
}

void Test_mainform::fileNameIsCutToTheLabel_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("short") << QStringLiteral("/a/b.txt");
    QTest::newRow("long, Latin") << QStringLiteral(
        "/home/user/Documents/Budget/2024/quarterly/reports/final/plan-for-the-year.xls");
    QTest::newRow("long, Chinese") << QStringLiteral(
        "/home/ann/文档/很长的文件夹名称/另一层/季度报告/最终版本/第二季度的预算.xls");
}

// The file-name line is cut by the width the font really draws, in the
// middle: the start of the path and the file name stay, nothing runs past
// the window's edge.
void Test_mainform::fileNameIsCutToTheLabel() {
    QFETCH(QString, path);
    Console console;
    TMainForm& form = console.form;
    QVERIFY(form.FormCreate());
    Views(form)->setCurrentWidget(View(form, Panel::Progress));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Views(form)->setCurrentWidget(View(form, Panel::Progress));
    Progress(form).ShowFileName(path);
    ElidedLabel* label = LabelFileName(form);
    QTRY_VERIFY(label->width() > 0);
    const QString shown = label->text();
    QVERIFY2(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width(),
             qPrintable(shown));
    QVERIFY(label->geometry().right() <= View(form, Panel::Progress)->width());
    const QString name = path.mid(path.lastIndexOf('/') + 1);
    QVERIFY2(shown.endsWith(name.right(4)), qPrintable(shown));
    QVERIFY2(shown.startsWith(path.left(5)), qPrintable(shown));
    if (label->fontMetrics().horizontalAdvance(path) <= label->contentsRect().width())
        QCOMPARE(shown, path);
    else
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QCOMPARE(label->FullText(), path);
}

// A first start stores the defaults with a new key; the next start loads them.
void Test_mainform::firstStartStoresTheSettings() {
    TestProgramFolder folder;
    QString key;
    {
        ScriptedPrompts prompts;
        TMainForm form(prompts);
        QVERIFY(form.FormCreate());
        key = form.Properties().asDBKey;
        RunTopAction(form)->trigger(); // unchecking "总在最前" saves at once
        QVERIFY(!form.Properties().isTop);
    }
    CatalogueQuery query(CatalogueConnectionString());
    query.SetSql("SELECT COUNT(*) FROM SystemInfo");
    query.Open();
    QCOMPARE(query.FieldAsInteger(0), 10);
    query.Release();
    ScriptedPrompts prompts;
    TMainForm form(prompts);
    QVERIFY(form.FormCreate());
    QCOMPARE(form.Properties().asDBKey, key);
    QVERIFY(!form.Properties().isTop);
    QVERIFY(!RunTopAction(form)->isChecked());
}

// The task thread has taken a request and waits for the window to run it
// when the program is told to end (a logout): the window must not wait for
// the thread forever, and the task must not start any more.
void Test_mainform::exitWithARequestPending() {
    Console console;
    TMainForm& form = console.form;
    QVERIFY(form.FormCreate());
    const QString workLog = console.folder.file(QLatin1String(kWorkLogName));
    Watchdog watchdog(60);

    TaskThread(form)->RequestBackup(&form, &BackupStop, QDateTime::currentDateTime());
    // Waiting without handling any event, so the request stays pending.
    for (int i = 0; i < 500 && TaskThread(form)->State() != CTaskThread::Running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QCOMPARE(TaskThread(form)->State(), int(CTaskThread::Running));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    ExitConfirmed(form, console.prompts);
    QVERIFY(TaskThread(form) == nullptr);
    QTest::qWait(200);
    QVERIFY(ReadAll(workLog).isEmpty()); // the backup never began
}

void Test_mainform::dueBackupDuringTheExitQuestion_data() {
    QTest::addColumn<PromptButton>("answer");
    QTest::newRow("yes") << Yes;
    QTest::newRow("no") << No;
}

// A backup falls due while the exit question is up: it waits for the
// answer. Yes ends the program (and waits for nothing); No runs it then.
void Test_mainform::dueBackupDuringTheExitQuestion() {
    QFETCH(PromptButton, answer);
    test::FakeClock clock;
    clock.now = QDateTime(QDate(2024, 6, 3), QTime(10, 29));
    Console console({}, SystemVolumes(), &clock);
    TMainForm& form = console.form;
    QVERIFY(form.FormCreate());
    Settings(form).strategy.mode = 3;
    Settings(form).strategy.hour = 10;
    Settings(form).strategy.minute = 30;
    form.CheckTimerTimer();
    Watchdog watchdog(60);

    console.prompts.whileAsking = [&](const PromptRequest&) {
        clock.now = QDateTime(QDate(2024, 6, 3), QTime(10, 30));
        form.CheckTimerTimer(); // the scheduler's tick while the box is up
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    console.prompts.setNextAnswer(answer);
    form.MMF_ExitClick();
    console.prompts.whileAsking = nullptr;

    QCOMPARE(form.ExitConfirmed(), answer == Yes);
    if (answer == Yes) {
        QVERIFY(TaskThread(form) == nullptr);
        return;
    }
    QCOMPARE(form.State(), Idle);
    QVERIFY(BackupScheduler(form).backupPending);
    form.CheckTimerTimer();
    QCOMPARE(form.State(), BackingUp);
    QTRY_COMPARE_WITH_TIMEOUT(form.State(), Idle, 30000);
}

void Test_mainform::restoreFromTheTaskbarDuringATask_data() {
    QTest::addColumn<ConsoleState>("state");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("restored");
    QTest::newRow("idle") << Idle << true << true;
    QTest::newRow("backing up") << BackingUp << true << false;
    QTest::newRow("restoring") << Restoring << true << false;
    QTest::newRow("backing up, no tray host") << BackingUp << false << true;
}

// During a task a restore from the taskbar or the window menu is undone;
// minimising works, and "显示控制台" brings the console back. Without a tray
// host the taskbar is the only way back and stays open.
void Test_mainform::restoreFromTheTaskbarDuringATask() {
    QFETCH(ConsoleState, state);
    QFETCH(bool, tray);
    QFETCH(bool, restored);
    Console console;
    TMainForm& form = console.form;
    console.hooks.trayAvailable = [tray] { return tray; };
    QVERIFY(form.FormCreate());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    SetState(form, state);

    form.showMinimized();
    QTRY_VERIFY(form.isMinimized());
    form.setWindowState(Qt::WindowNoState); // what the taskbar asks for
    QTest::qWait(50);
    QCOMPARE(!form.isMinimized(), restored);

    form.PM_ShowClick();
    QTest::qWait(50);
    QVERIFY(!form.isMinimized());
    QVERIFY(form.isVisible());
    SetState(form, Idle);
}

// The welcome balloon is the program's own small window at the tray icon,
// and the first tick takes it away.
void Test_mainform::welcomeTipAtTheTrayUntilTheFirstTick() {
    Console console;
    TMainForm& form = console.form;
    QVERIFY(form.FormCreate());
    QTRY_VERIFY(WelcomeTip(form) && WelcomeTip(form)->isVisible());
    QCOMPARE(WelcomeTip(form)->Title()->text(), QStringLiteral("提示"));
    QCOMPARE(WelcomeTip(form)->Text()->text(), QStringLiteral("欢迎使用Quorvel文件快备"));
    QTRY_VERIFY_WITH_TIMEOUT(FirstTickDone(form), 15000);
    QVERIFY(WelcomeTip(form) == nullptr);

    // Placed beside a known icon; an icon not in the tray yet (at the
    // origin) does not count, the corner of the free area does.
    TTrayTip tip(QStringLiteral("提示"), QStringLiteral("欢迎使用Quorvel文件快备"));
    const QRect screen(0, 0, 1600, 1200);
    const QRect free(0, 0, 1600, 1174);
    const QRect icon(1200, 1175, 24, 24);
    tip.PlaceAt(icon, screen, free);
    QVERIFY(tip.geometry().bottom() < icon.top());
    QVERIFY(qAbs(tip.geometry().center().x() - icon.center().x()) <= 1);
    tip.PlaceAt(QRect(1200, 0, 24, 24), screen, free); // a tray at the top
    QVERIFY(tip.geometry().top() > 24);
    tip.PlaceAt(QRect(0, 0, 22, 22), screen, free);
    QVERIFY(tip.geometry().bottom() < 1174);
    QVERIFY(tip.geometry().right() > 1500);
}

QTEST_MAIN(Test_mainform)
#include "tst_mainform.moc"
