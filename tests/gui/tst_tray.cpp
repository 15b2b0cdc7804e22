// The console's tray icon on a real X server, in the desktop that
// scripts/tray.sh sets up and names in QUORVEL_TRAY_HOST:
//   xembed  an XEmbed system tray (trayer),
//   sni     a StatusNotifierWatcher on the session bus (KDE; GNOME with the
//           AppIndicator extension),
//   none    no tray host at all.
// Without QUORVEL_TRAY_HOST (offscreen) every case is skipped.

#include "support/ConsoleFixture.h"
#include "gui/MainForm.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <memory>

using namespace quorvel;
using namespace quorvel::test;
using quorvel::test::ScriptedPrompts;
using quorvel::test::TestProgramFolder;

namespace {

enum class Host { Unset, XEmbed, Sni, None };

Host TrayHost() {
    const QByteArray host = qgetenv("QUORVEL_TRAY_HOST");
    if (host == "xembed")
        return Host::XEmbed;
    if (host == "sni")
        return Host::Sni;
    if (host == "none")
        return Host::None;
    return Host::Unset;
}

using Console = ConsoleFixture;

// --- XEmbed: is the icon's window inside the tray manager's window? ---------

xcb_connection_t* X11Connection() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t TrayManagerWindow(xcb_connection_t* c) {
    const QByteArray name = "_NET_SYSTEM_TRAY_S0";
    const auto atomCookie = xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(c, atomCookie, nullptr), &free);
    if (!atom)
        return xcb_window_t(XCB_WINDOW_NONE);
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr), &free);
    return owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
}

// Whether window lies (at any depth) inside a window of the client that owns
// the tray selection: a tray reparents each icon it docks into a window of its
// own, though not always into the window that holds the selection.
bool IsInsideClientOf(xcb_connection_t* c, xcb_window_t window, xcb_window_t owner) {
    const uint32_t clientBits = ~xcb_get_setup(c)->resource_id_mask;
    for (int depth = 0; depth < 16 && window != XCB_WINDOW_NONE; ++depth) {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &free);
        if (!tree || tree->parent == XCB_WINDOW_NONE || tree->parent == tree->root)
            return false;
        if ((tree->parent & clientBits) == (owner & clientBits))
            return true;
        window = tree->parent;
    }
    return false;
}

bool IsViewable(xcb_connection_t* c, xcb_window_t window) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Qt's XEmbed icon is a top-level widget of its own.
QWidget* XEmbedIconWidget() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0)
            return widget;
    return nullptr;
}

bool IconDockedInXEmbedTray() {
    xcb_connection_t* c = X11Connection();
    QWidget* icon = XEmbedIconWidget();
    if (!c || !icon || !icon->isVisible())
        return false;
    const xcb_window_t manager = TrayManagerWindow(c);
    const auto window = xcb_window_t(icon->winId());
    return manager != XCB_WINDOW_NONE && IsInsideClientOf(c, window, manager) &&
           IsViewable(c, window);
}

// --- StatusNotifierItem: what the watcher and a panel see -------------------

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

QStringList RegisteredItems() {
    QDBusInterface watcher(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                           QDBusConnection::sessionBus());
    return watcher.property("RegisteredStatusNotifierItems").toStringList();
}

// The item is served by this very process (on a connection of its own): the
// call must keep the event loop running or the item could never answer.
QDBusMessage CallItem(const QDBusMessage& call) {
    return QDBusConnection::sessionBus().call(call, QDBus::BlockWithGui, 5000);
}

QVariant ItemProperty(const QString& item, const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        item.section('/', 0, 0), "/" + item.section('/', 1),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({QStringLiteral("org.kde.StatusNotifierItem"), name});
    const QDBusMessage reply = CallItem(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// The title of the item's tool tip: (icon name, pixmaps, title, text).
QString ToolTipTitle(const QString& item) {
    const QVariant value = ItemProperty(item, QStringLiteral("ToolTip"));
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return {};
    const auto argument = qvariant_cast<QDBusArgument>(value);
    QString iconName, title, text;
    argument.beginStructure();
    argument >> iconName;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
    }
    argument.endArray();
    argument >> title >> text;
    argument.endStructure();
    return title;
}

// A menu entry of the layout com.canonical.dbusmenu sends: (id, properties,
// children), each child a variant holding an entry.
void CollectLabels(const QDBusArgument& entry, QStringList& labels) {
    int id = 0;
    QVariantMap properties;
    entry.beginStructure();
    entry >> id >> properties;
    if (properties.contains(QStringLiteral("label")))
        labels.append(properties.value(QStringLiteral("label")).toString());
    entry.beginArray();
    while (!entry.atEnd()) {
        QDBusVariant child;
        entry >> child;
        CollectLabels(qvariant_cast<QDBusArgument>(child.variant()), labels);
    }
    entry.endArray();
    entry.endStructure();
}

// The labels of the item's exported menu, as a panel shows them.
QStringList MenuLabels(const QString& item) {
    const QString path = ItemProperty(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    if (path.isEmpty())
        return {};
    QDBusMessage call = QDBusMessage::createMethodCall(item.section('/', 0, 0), path,
                                                       QStringLiteral("com.canonical.dbusmenu"),
                                                       QStringLiteral("GetLayout"));
    call.setArguments({0, -1, QStringList{QStringLiteral("label")}});
    const QDBusMessage reply = CallItem(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return {};
    QStringList labels;
    CollectLabels(qvariant_cast<QDBusArgument>(reply.arguments().at(1)), labels);
    return labels;
}

} // namespace

// The desktop tests need the desktop scripts/tray.sh makes.
#define REQUIRE_TRAY_DESKTOP()                                                                     \
    do {                                                                                           \
        if (TrayHost() == Host::Unset)                                                             \
            QSKIP("needs a desktop from scripts/tray.sh (QUORVEL_TRAY_HOST)");                     \
    } while (false)

class Test_tray : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void hostIsSeen();
    void iconAppearsInTheHost();
    void hostActivationOpensTheTrayMenu();
    void closeHidesToTheTrayOrMinimises();
    void hostStartedLaterTakesTheIcon();
    void cleanupTestCase();

private:
    std::unique_ptr<Console> console_;
    QString item_; // the registered StatusNotifierItem
};

void Test_tray::initTestCase() {
    if (TrayHost() == Host::Unset)
        return;
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    console_ = std::make_unique<Console>();
    TMainForm& form = console_->form;
    QVERIFY(form.FormCreate());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}

void Test_tray::hostIsSeen() {
    REQUIRE_TRAY_DESKTOP();
    const bool expected = TrayHost() != Host::None;
    // trayer takes the tray selection a moment after it starts.
    QTRY_COMPARE_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), expected, 10000);
    if (!expected)
        QCOMPARE(TrayManagerWindow(X11Connection()), xcb_window_t(XCB_WINDOW_NONE));
}

void Test_tray::iconAppearsInTheHost() {
    REQUIRE_TRAY_DESKTOP();
    TMainForm& form = console_->form;
    switch (TrayHost()) {
    case Host::XEmbed:
        QTRY_VERIFY_WITH_TIMEOUT(IconDockedInXEmbedTray(), 10000);
        QVERIFY(TrayIcon(form)->geometry().isValid());
        break;
    case Host::Sni: {
        QTRY_COMPARE_WITH_TIMEOUT(RegisteredItems().size(), 1, 10000);
        item_ = RegisteredItems().first();
        QVERIFY2(!XEmbedIconWidget(), "the icon goes through D-Bus only");
        QCOMPARE(ToolTipTitle(item_), form.TrayHint());
        QCOMPARE(ToolTipTitle(item_), QStringLiteral("数据增量备份系统(空闲)"));
        const QStringList labels = MenuLabels(item_);
        for (const QString& text :
             {QStringLiteral("显示控制台"), QStringLiteral("立即备份"), QStringLiteral("退出系统")})
            QVERIFY2(labels.filter(text).size() == 1, qPrintable(labels.join('|')));
        // The icon follows the state: a new hint reaches the panel.
        SetState(form, BackingUp);
        form.RefreshTray();
        QTRY_COMPARE(ToolTipTitle(item_), QStringLiteral("数据增量备份系统(正在备份)"));
        SetState(form, Idle);
        form.RefreshTray();
        QTRY_COMPARE(ToolTipTitle(item_), QStringLiteral("数据增量备份系统(空闲)"));
        break;
    }
    case Host::None:
        QVERIFY(!IconDockedInXEmbedTray());
        break;
    case Host::Unset:
        break;
    }
}

// A click on the icon in a StatusNotifier panel reaches the program as a
// click on the icon: the tray menu opens.
void Test_tray::hostActivationOpensTheTrayMenu() {
    REQUIRE_TRAY_DESKTOP();
    if (TrayHost() != Host::Sni)
        QSKIP("StatusNotifierItem only");
    TMainForm& form = console_->form;
    QDBusMessage activate = QDBusMessage::createMethodCall(
        item_.section('/', 0, 0), "/" + item_.section('/', 1),
        QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    activate.setArguments({100, 100});
    QDBusConnection::sessionBus().asyncCall(activate);
    QTRY_VERIFY_WITH_TIMEOUT(TrayMenu(form)->isVisible(), 10000);
    TrayMenu(form)->hide();
}

// With a tray host the close box hides the window to the tray; without one
// it is minimised, so the taskbar still reaches it. "显示控制台" brings it
// back either way.
void Test_tray::closeHidesToTheTrayOrMinimises() {
    REQUIRE_TRAY_DESKTOP();
    TMainForm& form = console_->form;
    form.close();
    if (TrayHost() == Host::None) {
        QTRY_VERIFY(form.isMinimized());
        QVERIFY(form.isVisible());
    } else {
        QTRY_VERIFY(!form.isVisible());
    }
    form.PM_ShowClick();
    QTRY_VERIFY(form.isVisible() && !form.isMinimized());
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}

// A panel that starts after the program (a start at login) still gets the
// icon, and from then on the close box hides the window.
void Test_tray::hostStartedLaterTakesTheIcon() {
    REQUIRE_TRAY_DESKTOP();
    if (TrayHost() != Host::None)
        QSKIP("only where no host was there at the start");
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (trayer.isEmpty())
        QSKIP("trayer is not installed");
    TMainForm& form = console_->form;
    QProcess host;
    host.start(trayer, {"--edge", "bottom", "--align", "right", "--widthtype", "request",
                        "--height", "24", "--transparent", "false"});
    QVERIFY(host.waitForStarted());
    const bool docked = QTest::qWaitFor(IconDockedInXEmbedTray, 15000);
    form.close();
    const bool hidden = QTest::qWaitFor([&] { return !form.isVisible(); }, 5000);
    form.PM_ShowClick();
    host.terminate();
    if (!host.waitForFinished(5000)) {
        host.kill();
        host.waitForFinished(5000);
    }
    QVERIFY(docked);
    QVERIFY(hidden);
}

void Test_tray::cleanupTestCase() {
    if (!console_)
        return;
    ExitConfirmed(console_->form, console_->prompts);
    console_.reset();
}

QTEST_MAIN(Test_tray)
#include "tst_tray.moc"
