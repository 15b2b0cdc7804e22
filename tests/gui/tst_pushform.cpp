/*
 * Tests the notification popup that `ShowNotification` opens. Its size scales with screen DPI, and
 * it starts just off the bottom-right of the primary screen. Each timer tick moves it one pixel up
 * until it rests, then after a resting period one pixel down until it closes and deletes itself.
 * The tests stop the real timer and call `TimerTimer` themselves, so each phase change can be
 * checked at an exact tick. A `QPointer` going null is how the tests see the popup was deleted.
 */
#include "gui/PushForm.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace quorvel;

namespace {

// Runs the popup's timer by hand, tick by tick.
QPointer<TPushForm> Popup(const QString& text = QString()) {
    QPointer<TPushForm> popup = ShowNotification("本次成功备份 12 个文件", "总大小 1.5  MB ", text);
    popup->Timer()->stop();
    return popup;
}

void Ticks(TPushForm* popup, int count) {
    // The loop ends early once the popup has been deleted, so counts far past the popup's
    // lifetime, such as 10000, touch no freed window.
    for (int i = 0; i < count && popup; ++i)
        popup->TimerTimer();
}

void Send(QWidget* widget, QEvent::Type type) {
    // Moves are sent with no button held; presses and releases carry the left button. Both sit at
    // the widget's (1,1) corner.
    QMouseEvent event(type, QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestPushForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizeAndStartingPlace();
    void slidesUpRestsAndSlidesDown();
    void mouseMovementKeepsItUp();
    void clicksClose_data();
    void clicksClose();
    void thirdTextKeepsItsLineBreak();
    void screenshot();
};

void TestPushForm::sizeAndStartingPlace() {
    // Size grows linearly with DPI from 186x128 at 96: at 120 the factor is 1.25, so 232.5 comes
    // out as 232 and 128 as 160.
    QCOMPARE(TPushForm::SizeFor(96), QSize(186, 128));
    QCOMPARE(TPushForm::SizeFor(120), QSize(232, 160));
    QPointer<TPushForm> popup = Popup();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(popup->size(),
             TPushForm::SizeFor(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch())));
    // It starts one pixel below the screen's bottom edge, 20 pixels in from the right edge.
    QCOMPARE(popup->y(), screen.bottom() + 1);
    QCOMPARE(popup->x(), screen.right() + 1 - popup->width() - 20);
    QVERIFY(popup->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(popup->windowFlags() & Qt::FramelessWindowHint);
    // Left alone by the window manager, never taking the focus.
    QVERIFY(popup->windowFlags() & Qt::X11BypassWindowManagerHint);
    QVERIFY(popup->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    QVERIFY(popup->testAttribute(Qt::WA_ShowWithoutActivating));
    QCOMPARE(popup->Label2()->text(), QString("本次成功备份 12 个文件"));
    // The strips frame the window: outer 4 pixels in from the edge.
    QCOMPARE(popup->Strip(1)->geometry(), QRect(popup->width() - 8, 4, 4, popup->height() - 8));
    QCOMPARE(popup->Strip(7)->geometry(), QRect(7, popup->height() - 9, popup->width() - 14, 2));
    popup->close();
}

void TestPushForm::slidesUpRestsAndSlidesDown() {
    QPointer<TPushForm> popup = Popup();
    const int start = popup->y();
    popup->TimerTimer();
    QCOMPARE(popup->y(), start - 1);
    // The first tick is already done, so `climb` more ticks make `climb + 1` in all: one past
    // reaching `RestTop`, the extra tick switching the phase to `Resting`.
    const int climb = start - popup->RestTop();
    Ticks(popup, climb);
    QCOMPARE(popup->phase, int(TPushForm::Resting));
    QCOMPARE(popup->y(), popup->RestTop());
    // Resting lasts through 400 further ticks; the 401st starts the slide down.
    Ticks(popup, 400);
    QCOMPARE(popup->phase, int(TPushForm::Resting));
    QCOMPARE(popup->y(), popup->RestTop());
    Ticks(popup, 1);
    QCOMPARE(popup->phase, int(TPushForm::SlidingDown));
    Ticks(popup, 1);
    QCOMPARE(popup->y(), popup->RestTop() + 1);
    // Movement while it slides down does not bring it back.
    Send(popup->Label2(), QEvent::MouseMove);
    Ticks(popup, 1);
    QCOMPARE(popup->y(), popup->RestTop() + 2);
    Ticks(popup, 10000);
    // Deletion comes through the event loop, so `QTRY_VERIFY` waits for it.
    QTRY_VERIFY(popup.isNull()); // closed and deleted
}

void TestPushForm::mouseMovementKeepsItUp() {
    QPointer<TPushForm> popup = Popup();
    Ticks(popup, popup->y() - popup->RestTop() + 1);
    QCOMPARE(popup->phase, int(TPushForm::Resting));
    // Each move restarts the rest count: 5 × 390 = 1950 ticks pass without sliding down, far
    // beyond one 400-tick rest. Moves over a strip count as well as over the panel.
    for (int round = 0; round < 5; ++round) {
        Ticks(popup, 390);
        Send(round % 2 ? popup->Strip(0) : popup->PanelMain(), QEvent::MouseMove);
    }
    QCOMPARE(popup->phase, int(TPushForm::Resting));
    Ticks(popup, 400);
    QCOMPARE(popup->phase, int(TPushForm::Resting));
    Ticks(popup, 1);
    QCOMPARE(popup->phase, int(TPushForm::SlidingDown));
    popup->close();
}

void TestPushForm::clicksClose_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("closes");
    QTest::newRow("line 1") << "label2" << true;
    QTest::newRow("line 2") << "label3" << true;
    QTest::newRow("third text") << "static" << true;
    QTest::newRow("icon") << "image" << true;
    QTest::newRow("background") << "panel" << true;
    QTest::newRow("outer strip") << "strip0" << false;
    QTest::newRow("inner strip") << "strip6" << false;
}

void TestPushForm::clicksClose() {
    QFETCH(QString, target);
    QFETCH(bool, closes);
    QPointer<TPushForm> popup = Popup("备份时间: \n2024-01-02 03:04:05");
    QWidget* widget = target == "label2"   ? static_cast<QWidget*>(popup->Label2())
                      : target == "label3" ? popup->Label3()
                      : target == "static" ? popup->StaticText()
                      : target == "image"  ? popup->Image()
                      : target == "panel"  ? popup->PanelMain()
                                           : popup->Strip(target.right(1).toInt());
    Send(widget, QEvent::MouseButtonPress);
    Send(widget, QEvent::MouseButtonRelease);
    if (closes) {
        QTRY_VERIFY(popup.isNull());
    } else {
        // Runs pending events so that a deletion, had the click caused one, would already have
        // happened.
        QCoreApplication::processEvents();
        QVERIFY(!popup.isNull());
        QVERIFY(popup->isVisible());
        popup->close();
    }
}

void TestPushForm::thirdTextKeepsItsLineBreak() {
    QPointer<TPushForm> popup = Popup("备份时间: \n2024-01-02 03:04:05");
    QLabel* text = popup->StaticText();
    QCOMPARE(text->text(), QString("备份时间: \n2024-01-02 03:04:05"));
    const int line = text->fontMetrics().height();
    // A height of at least two lines at the current width shows the "\n" still breaks the text.
    QVERIFY(text->heightForWidth(text->width()) >= 2 * line);
    // The label's 157x35 at the 186-wide base size is scaled by the same factor as the window.
    QCOMPARE(text->size(), QSize(157, 35) * (popup->width() / 186.0));
    popup->close();
}

// With QUORVEL_SCREENSHOT_DIR set (run under Xvfb), saves a picture of a popup.
void TestPushForm::screenshot() {
    const QString folder = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        QSKIP("set QUORVEL_SCREENSHOT_DIR to save a picture of the popup");
    QPointer<TPushForm> popup = Popup("备份时间: \n2024-01-02 03:04:05");
    // One tick past `RestTop` puts it at rest, and the wait lets it paint before the grab.
    Ticks(popup, popup->y() - popup->RestTop() + 1);
    QTest::qWait(300);
    QVERIFY(popup->grab().save(folder + "/popup.png"));
    popup->close();
}

QTEST_MAIN(TestPushForm)
#include "tst_pushform.moc"
