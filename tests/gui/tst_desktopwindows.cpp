// The console's windows on a real X server with a reparenting window manager
// and an XEmbed tray, as scripts/tray.sh sets them up (QUORVEL_TRAY_HOST=
// xembed): the console keeps its place whatever dialog opens over it, a
// double click on the tray icon shows it, and the end popup is left alone by
// the window manager. Without QUORVEL_TRAY_HOST (offscreen) every case is
// skipped.

#include "engine/FolderChoice.h"
#include "gui/BackupSetView.h"
#include "gui/MainForm.h"
#include "gui/PushForm.h"
#include "gui/RestoreView.h"
#include "gui/WidgetPrompts.h"
#include "gui/WindowPlacement.h"
#include "support/ConsoleFixture.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

using namespace quorvel;
using namespace quorvel::test;

namespace {

bool OnXDesktop() {
    return qgetenv("QUORVEL_TRAY_HOST") == "xembed";
}

// What an X tool prints about a window (or the root window when id is 0).
QString XTool(const QString& tool, QStringList arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString WindowId(const QWidget* window) {
    return QString::number(window->windowHandle()->winId());
}

// Whether the window manager has given up a hidden window (its WM_STATE
// gone or "Withdrawn").
bool Withdrawn(const QWidget& window) {
    const QString state = XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), WindowId(&window),
                                                          QStringLiteral("WM_STATE")});
    return state.contains(QStringLiteral("Withdrawn")) ||
           state.contains(QStringLiteral("not found"));
}

// Closes the modal dialog once it is up and the window manager has had time
// to frame it and to restack the windows around it; true when one came.
bool CloseModalWhenUp() {
    QWidget* modal = WaitForModal();
    if (!modal)
        return false;
    if (!QTest::qWaitForWindowExposed(modal))
        return false;
    QTest::qWait(300);
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->done(QDialog::Rejected); // no question asked on the way
    else
        modal->close();
    return true;
}

} // namespace

#define REQUIRE_X_DESKTOP()                                                                        \
    do {                                                                                           \
        if (!OnXDesktop())                                                                         \
            QSKIP("needs the desktop of scripts/tray.sh with QUORVEL_TRAY_HOST=xembed");           \
    } while (false)

class TestDesktopWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void consoleKeepsItsPlace_data();
    void consoleKeepsItsPlace();
    void consoleHasAFixedSize();
    void doubleClickOnTheTrayIconShowsTheConsole();
    void singleClickOpensTheTrayMenu();
    void popupIsLeftAloneByTheWindowManager();
    void cleanupTestCase();

private:
    enum class Opened {
        FolderChooser,
        MessageBox,
        TreeDialog,
        StrategyDialog,
        ChangeDiskDialog,
        HideAndShow,
        Maximise
    };
    // Opens what over the console the way the program does, and closes it.
    void Open(Opened what);
    // The console at rest, framed and placed: its frame on the screen.
    QRect SettledFrame();

    std::unique_ptr<ConsoleFixture> console_;
    std::unique_ptr<WidgetPrompts> boxes_; // real dialogs, owned by the console
};

void TestDesktopWindows::initTestCase() {
    if (!OnXDesktop())
        return;
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    console_ = std::make_unique<ConsoleFixture>();
    TMainForm& form = console_->form;
    QVERIFY(form.FormCreate());
    Settings(form).isTop = true; // "总在最前", as the program starts by default
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY_WITH_TIMEOUT(FirstTickDone(form), 5000);
    QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
    boxes_ = std::make_unique<WidgetPrompts>(&form);
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
}

QRect TestDesktopWindows::SettledFrame() {
    TMainForm& form = console_->form;
    (void)QTest::qWaitFor([&] { return !form.windowHandle()->frameMargins().isNull(); }, 3000);
    // Whatever the window manager still does to the window comes in now.
    QTest::qWait(500);
    return form.frameGeometry();
}

// With "总在最前" on the console is made a normal window while a dialog is
// up and stays on top again afterwards; the window manager must not move it
// on the way, nor when it is hidden to the tray and shown again.
void TestDesktopWindows::consoleKeepsItsPlace_data() {
    QTest::addColumn<int>("what");
    QTest::newRow("folder chooser") << int(Opened::FolderChooser);
    QTest::newRow("message box") << int(Opened::MessageBox);
    QTest::newRow("tree dialog") << int(Opened::TreeDialog);
    QTest::newRow("strategy dialog") << int(Opened::StrategyDialog);
    QTest::newRow("change-disk dialog") << int(Opened::ChangeDiskDialog);
    QTest::newRow("hide and show") << int(Opened::HideAndShow);
    QTest::newRow("maximise") << int(Opened::Maximise);
}

void TestDesktopWindows::Open(Opened what) {
    TMainForm& form = console_->form;
    auto* stacking = form.findChild<WindowPlacement*>();
    QVERIFY(stacking);
    if (what != Opened::HideAndShow && what != Opened::Maximise)
        QTimer::singleShot(0, this, [] { QVERIFY(CloseModalWhenUp()); });
    switch (what) {
    case Opened::FolderChooser: {
        QString path;
        ChooseFolder(*boxes_, *stacking, QStringLiteral("选择源文件夹"), path);
        break;
    }
    case Opened::MessageBox:
        boxes_->ShowMessage({QStringLiteral("提示"), QStringLiteral("请指定最近备份的位置"),
                             PromptIcon::Information, Ok, Ok, true});
        break;
    case Opened::TreeDialog:
        form.MMR_RevertClick();
        RestoreView(form)->ButtonSelectRevertFileClick();
        break;
    case Opened::StrategyDialog:
        form.MMB_PropertiesClick();
        BackupSetView(form)->ButtonSetModeClick();
        break;
    case Opened::ChangeDiskDialog: {
        // As a backup run asks for a new place on a full disk.
        QString folder = QStringLiteral("/media/ann/A/backup/");
        stacking->MakeNormalWindow();
        boxes_->ChooseNewTarget(true, folder);
        stacking->RestoreStayOnTop();
        break;
    }
    case Opened::HideAndShow:
        form.close(); // to the tray
        QTRY_VERIFY(!form.isVisible());
        // Shown again once the window manager has let the hidden window go,
        // as a person at the tray cannot help but wait: a window mapped again
        // before that is put back on the root window without its frame.
        QTRY_VERIFY_WITH_TIMEOUT(Withdrawn(form), 10000);
        form.PM_ShowClick();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        break;
    case Opened::Maximise:
        form.setWindowState(Qt::WindowMaximized);
        // Undone, and the console sized and placed again once the window
        // manager has framed it anew, which a busy one may be slow to do.
        QTRY_VERIFY_WITH_TIMEOUT(
            !(form.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)), 5000);
        break;
    }
}

void TestDesktopWindows::consoleKeepsItsPlace() {
    REQUIRE_X_DESKTOP();
    QFETCH(int, what);
    TMainForm& form = console_->form;
    form.PM_ShowClick();
    const QRect before = SettledFrame();
    const QSize inside = form.size();
    for (int time = 0; time < 3; ++time) { // a creep adds up
        Open(Opened(what));
        if (QTest::currentTestFailed())
            return;
        form.EnterView();
        QTRY_COMPARE_WITH_TIMEOUT(form.size(), inside, 6000);
        QCOMPARE(SettledFrame(), before);
        QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(form.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)));
    }
}

// The window manager is told the size is fixed: no resizing, no maximising.
void TestDesktopWindows::consoleHasAFixedSize() {
    REQUIRE_X_DESKTOP();
    const QString hints =
        XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), WindowId(&console_->form),
                                        QStringLiteral("WM_NORMAL_HINTS")});
    const QRegularExpression minimum(QStringLiteral("minimum size: (\\d+) by (\\d+)"));
    const QRegularExpression maximum(QStringLiteral("maximum size: (\\d+) by (\\d+)"));
    const auto least = minimum.match(hints);
    const auto most = maximum.match(hints);
    QVERIFY2(least.hasMatch() && most.hasMatch(), qPrintable(hints));
    QCOMPARE(least.captured(1), most.captured(1));
    QCOMPARE(least.captured(2), most.captured(2));
}

// A double click on the icon, as the help promises, shows the console; the
// tray menu is not left open by the first click.
void TestDesktopWindows::doubleClickOnTheTrayIconShowsTheConsole() {
    REQUIRE_X_DESKTOP();
    TMainForm& form = console_->form;
    QSystemTrayIcon* icon = TrayIcon(form);
    QTRY_VERIFY_WITH_TIMEOUT(icon->geometry().isValid() && !icon->geometry().isEmpty(), 10000);
    form.close();
    QTRY_VERIFY(!form.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(Withdrawn(form), 10000);
    const QPoint centre = icon->geometry().center();
    QProcess::startDetached(QStringLiteral("xdotool"),
                            {QStringLiteral("mousemove"), QString::number(centre.x()),
                             QString::number(centre.y()), QStringLiteral("sleep"),
                             QStringLiteral("0.3"), QStringLiteral("click"),
                             QStringLiteral("--repeat"), QStringLiteral("2"),
                             QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 10000);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(QApplication::doubleClickInterval() + 300);
    QVERIFY(!TrayMenu(form)->isVisible());
    QVERIFY(form.isVisible());
}

// A single click still opens the tray menu, once no second click follows.
void TestDesktopWindows::singleClickOpensTheTrayMenu() {
    REQUIRE_X_DESKTOP();
    TMainForm& form = console_->form;
    const QPoint centre = TrayIcon(form)->geometry().center();
    QProcess::startDetached(QStringLiteral("xdotool"),
                            {QStringLiteral("mousemove"), QString::number(centre.x()),
                             QString::number(centre.y()), QStringLiteral("sleep"),
                             QStringLiteral("0.3"), QStringLiteral("click"), QStringLiteral("1")});
    QTRY_VERIFY_WITH_TIMEOUT(TrayMenu(form)->isVisible(), 10000);
    TrayMenu(form)->hide();
}

// The popup is no window of the window manager's: no frame, no taskbar
// entry, not kept inside the screen, so it starts below the bottom edge and
// slides up into view.
void TestDesktopWindows::popupIsLeftAloneByTheWindowManager() {
    REQUIRE_X_DESKTOP();
    QPointer<TPushForm> popup =
        ShowNotification(QStringLiteral("本次成功备份 12 个文件"), QStringLiteral("总大小 1.2 MB "),
                         QStringLiteral("备份时间: \n2024-06-03 10:30:00"));
    QVERIFY(popup);
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    const QString id = WindowId(popup);
    const QString attributes = XTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    QVERIFY2(attributes.contains(QStringLiteral("Override Redirect State: yes")),
             qPrintable(attributes));
    // Not among the windows the window manager manages (and lists in its
    // taskbar).
    const QString managed = XTool(QStringLiteral("xprop"),
                                  {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
    QVERIFY2(managed.contains(QStringLiteral("window id")), qPrintable(managed));
    const QString hex = QStringLiteral("0x%1").arg(popup->windowHandle()->winId(), 0, 16);
    QVERIFY2(!managed.contains(hex), qPrintable(managed + hex));
    // Sliding: up from below the screen's edge, a pixel a tick.
    const int bottom = popup->ScreenBottom();
    QTRY_VERIFY_WITH_TIMEOUT(popup->y() < bottom - popup->height() / 2, 5000);
    const QString place = XTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    const QRegularExpression top(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)"));
    QVERIFY2(top.match(place).captured(1).toInt() < bottom, qPrintable(place));
    popup->PanelMainClick();
    QTRY_VERIFY(!popup);
}

void TestDesktopWindows::cleanupTestCase() {
    if (!console_)
        return;
    boxes_.reset();
    ExitConfirmed(console_->form, console_->prompts);
    console_.reset();
}

QTEST_MAIN(TestDesktopWindows)
#include "tst_desktopwindows.moc"
