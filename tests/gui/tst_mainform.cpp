#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "engine/TaskThread.h"
#include "engine/WindowMessages.h"
#include "engine/WorkLog.h"
#include "gui/MainForm.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace quorvel;
using quorvel::test::ReadAll;
using quorvel::test::ScriptedPrompts;
using quorvel::test::TestProgramFolder;
using quorvel::test::WriteAll;

Q_DECLARE_METATYPE(quorvel::ConsoleState)

namespace {

// One console over its own empty program folder. The members are built in
// this order and torn down in reverse, so the window goes before its folder.
struct Console {
    TestProgramFolder folder;
    ScriptedPrompts prompts;
    TMainForm form{prompts};
};

int FileMode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QString CurrentView(const TMainForm& form) {
    return form.Views()->currentWidget() ? form.Views()->currentWidget()->objectName() : QString();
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
    void progressViewOperations();
    void firstStartStoresTheSettings();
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
    QCOMPARE(TMainForm::WindowSizeFor(ppi), size);
}

void Test_mainform::formCreateOnEmptyFolder() {
    Console console;
    TMainForm& form = console.form;
    const QString catalogue = console.folder.file(QLatin1String(kCatalogueFileName));
    QVERIFY(!QFile::exists(catalogue));

    QVERIFY(form.FormCreate());
    QVERIFY(!form.exitConfirmed);
    QVERIFY(QFile::exists(catalogue));
    QCOMPARE(FileMode(catalogue), 0600);
    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel文件快备"));
    QCOMPARE(form.minimumSize(), TMainForm::WindowSizeFor(96));
    QCOMPARE(form.maximumSize(), TMainForm::WindowSizeFor(96));
    QVERIFY(form.MainTimer()->isActive());
    QCOMPARE(console.prompts.asked().size(), 0);

    // The welcome view, before and after the window is first shown.
    QWidget* panel1 = form.View(Panel::Welcome);
    QLabel* welcome = form.WelcomeLabel();
    QVERIFY(panel1);
    QCOMPARE(welcome->text(), QStringLiteral("欢迎使用Quorvel文件快备!"));
    QCOMPARE(welcome->parentWidget(), panel1);
    for (const bool shown : {false, true}) {
        if (shown) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
        }
        QCOMPARE(CurrentView(form), QStringLiteral("Panel1"));
        QCOMPARE(form.StatusText(), QStringLiteral("欢迎使用!"));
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
        form.MainTimer()->stop();
    const int interval = form.MainTimer()->interval();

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

    QCOMPARE(form.MainTimer()->isActive(), timerActive);
    QCOMPARE(form.MainTimer()->interval(), interval);
    QVERIFY(!form.exitConfirmed);
    QVERIFY(form.isVisible());
    QVERIFY(form.TaskThread());
    QVERIFY(form.TaskThread()->isRunning());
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
    QVERIFY(form.exitConfirmed);
    QVERIFY(!form.isVisible());
    QVERIFY(form.TaskThread() == nullptr);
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
    QVERIFY(!form.exitConfirmed);
    QVERIFY(form.TaskThread());
    QVERIFY(form.TaskThread()->isRunning());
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
    form.consoleState = state;

    QCoreApplication::postEvent(&form, new WindowMessage(MSG_SHOW_CONSOLE));
    QTRY_VERIFY(form.isVisible());
    QCOMPARE(CurrentView(form), view);
    QCOMPARE(form.consoleState, stateAfter);
    if (view == QLatin1String("Panel1"))
        QCOMPARE(form.StatusText(), QStringLiteral("欢迎使用!"));
}

void Test_mainform::progressListKeepsLatestLines() {
    Console console;
    TMainForm& form = console.form;
    QVERIFY(form.FormCreate());
    for (int i = 1; i <= 25; ++i)
        form.ShowProgressLine(QString::number(i));

    QStringList expected;
    for (int i = 5; i <= 25; ++i)
        expected << QString::number(i);
    QCOMPARE(form.ProgressListLines(), expected);
    auto* memo = form.View(Panel::Progress)->findChild<QPlainTextEdit*>();
    QVERIFY(memo);
    QCOMPARE(memo->toPlainText(), expected.join(QLatin1Char('\n')));
}

void Test_mainform::firstTick_data() {
    QTest::addColumn<bool>("isMin");
    QTest::addColumn<bool>("isTop");
    QTest::newRow("minimised start") << true << false;
    QTest::newRow("stay on top") << false << true;
    QTest::newRow("plain") << false << false;
}

void Test_mainform::firstTick() {
    QFETCH(bool, isMin);
    QFETCH(bool, isTop);
    Console console;
    TMainForm& form = console.form;
    QVERIFY(form.FormCreate());
    form.properties.isMin = isMin; // as if loaded from the catalogue
    form.properties.isTop = isTop;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.FirstTickDone());
    // Leave another view in front: re-applying the window flags must not
    // pass for a fresh show of the console.
    form.MMH_AboutClick();

    QTRY_VERIFY_WITH_TIMEOUT(form.FirstTickDone(), 15000);
    QCOMPARE(form.isVisible(), !isMin);
    QCOMPARE(bool(form.windowFlags() & Qt::WindowStaysOnTopHint), isTop);
    QCOMPARE(form.MainTimer()->interval(), 500);
    if (!isMin)
        QCOMPARE(CurrentView(form), QStringLiteral("Panel8"));
}

void Test_mainform::unopenableCatalogue_data() {
    QTest::addColumn<bool>("otherKey");
    QTest::newRow("random bytes") << false;
    QTest::newRow("catalogue under another key") << true;
}

void Test_mainform::unopenableCatalogue() {
    QFETCH(bool, otherKey);
    Console console;
    TMainForm& form = console.form;
    const QString catalogue = console.folder.file(QLatin1String(kCatalogueFileName));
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

    QVERIFY(!form.FormCreate());
    QVERIFY(form.exitConfirmed);
    QVERIFY(!form.isVisible());
    QCOMPARE(ReadAll(catalogue), before);

    // Nothing set aside, created or left half-done next to it.
    QStringList files = QDir(console.folder.path()).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    QCOMPARE(files, QStringList({QLatin1String(kDebugLogName), QLatin1String(kCatalogueFileName)}));

    const QString log =
        QString::fromUtf8(ReadAll(console.folder.file(QLatin1String(kDebugLogName))));
    QVERIFY2(log.contains(QStringLiteral("数据库不能打开")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral(
                 "Provider=MSDASQL.1;Password=;Persist Security Info=True;Data Source=qvBackup")),
             qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("pelusdra")), qPrintable(log));
}

// The operations the engine drives the progress view with.
void Test_mainform::progressViewOperations() {
    Console console;
    QVERIFY(console.form.FormCreate());
    ProgressView& view = console.form;

    view.SetStatusText("扫描源文件夹");
    QCOMPARE(console.form.LabelTaskName()->text(), QString("扫描源文件夹"));
    QCOMPARE(console.form.StatusText(), QString("扫描源文件夹"));

    view.SetOverallMaximum(3);
    for (int i = 0; i < 4; ++i) // one step more than the maximum stays at the maximum
        view.StepOverallProgress();
    QCOMPARE(console.form.ProgressAll()->value(), 3);
    QCOMPARE(console.form.LabelProgress()->text(), QString("3 / 3"));
    view.ResetOverallProgress();
    QCOMPARE(console.form.ProgressAll()->value(), 0);
    QVERIFY(console.form.LabelProgress()->text().isEmpty());

    for (int i = 0; i < 99; ++i)
        view.StepFileBar();
    QCOMPARE(console.form.ProgressFile()->value(), 99);
    view.StepFileBar(); // reaching 100 wraps to 0
    QCOMPARE(console.form.ProgressFile()->value(), 0);
    view.StepFileBar();
    view.ResetFileBar();
    QCOMPARE(console.form.ProgressFile()->value(), 0);

    const QString longPath = "/home/user/Documents/Budget/2024/quarterly/plan.xls";
    view.ShowFileName(longPath);
    QCOMPARE(console.form.LabelFileName()->text(), "/home/... " + longPath.right(39));
    view.ShowFileName("/a/b.txt");
    QCOMPARE(console.form.LabelFileName()->text(), QString("/a/b.txt"));
    view.ClearProgressLines();
    QVERIFY(console.form.LabelFileName()->text().isEmpty());
    QVERIFY(console.form.LabelProgress()->text().isEmpty());

    QCoreApplication::postEvent(&console.form, new WindowMessage(MSG_FILE_PROGRESS, 42));
    QTRY_COMPARE(console.form.ProgressFile()->value(), 42);
}

// A first start stores the defaults with a new key; the next start loads them.
void Test_mainform::firstStartStoresTheSettings() {
    TestProgramFolder folder;
    QString key;
    {
        ScriptedPrompts prompts;
        TMainForm form(prompts);
        QVERIFY(form.FormCreate());
        key = form.properties.asDBKey;
        form.RunTopAction()->trigger(); // unchecking "总在最前" saves at once
        QVERIFY(!form.properties.isTop);
    }
    CatalogueQuery query(CatalogueConnectionString());
    query.SetSql("SELECT COUNT(*) FROM SystemInfo");
    query.Open();
    QCOMPARE(query.FieldAsInteger(0), 7);
    query.Release();
    ScriptedPrompts prompts;
    TMainForm form(prompts);
    QVERIFY(form.FormCreate());
    QCOMPARE(form.properties.asDBKey, key);
    QVERIFY(!form.properties.isTop);
    QVERIFY(!form.RunTopAction()->isChecked());
}

QTEST_MAIN(Test_mainform)
#include "tst_mainform.moc"
