/*
 * Qt Test cases that drive TModeSetDlg through real focus, key and mouse events and through its
 * load and read methods. They check how the numeric fields filter and clamp typed text and fill
 * defaults when left, and how the mode combo and the two radio buttons show, hide, enable and move
 * controls. The Dialog helper owns one dialog per test and loads a strategy before showing it. It
 * waits until the window is exposed and active, finds fields by object name, types over them, and
 * reads values back through ReadStrategy. Data-driven tests pair a _data slot that fills QTest
 * columns with a body slot that fetches one row per run.
 */
#include "StrategyTesting.h"
#include "gui/ModeSetDlg.h"
#include "gui/NumericField.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace quorvel;

namespace {

// Retry on, monthly: every numeric field is visible and enabled.
BackupStrategy AllFieldsShown() {
    // Default strategy for Dialog::Open. Tests copy it and change isWaitNext or mode before
    // loading, so the remaining values stay the same across cases.
    return BackupStrategy{0, 30, 5, 1, 15, 2, 8, 30};
}

// A new Dialog is built inside each test body, so every data row starts from a dialog that no
// earlier row has typed into.
struct Dialog {
    std::unique_ptr<TModeSetDlg> dlg = std::make_unique<TModeSetDlg>();

    // Shown and active, so focus and key events behave as on a desktop.
    bool Open(const BackupStrategy& strategy = AllFieldsShown()) {
        // The strategy is loaded before show, so the first layout already follows its mode;
        // hourlyMovesMinuteIntoHourPlace depends on opening straight into hourly.
        dlg->LoadStrategy(strategy);
        dlg->show();
        // Returns false rather than asserting, so callers wrap Open in QVERIFY and a failure is
        // reported at the test's own line.
        if (!QTest::qWaitForWindowExposed(dlg.get()))
            return false;
        dlg->activateWindow();
        // Making Qt treat the dialog as the active window lets setFocus in TypeOver land on a
        // field; without it TypeOver would return false.
        QApplication::setActiveWindow(dlg.get());
        return QTest::qWaitForWindowActive(dlg.get());
    }

    // findChild searches all descendants by objectName and yields null when no widget has that
    // name, which each caller checks with QVERIFY.
    QWidget* Field(const QString& name) const { return dlg->findChild<QWidget*>(name); }

    // A CSpinEdit is read through its embedded line edit; any other field is treated as a
    // QLineEdit.
    static QString Text(QWidget* field) {
        if (auto* spin = qobject_cast<CSpinEdit*>(field))
            return spin->lineEdit()->text();
        return qobject_cast<QLineEdit*>(field)->text();
    }

    // The field's value as the dialog hands it back.
    int Read(const QString& name) const {
        // The whole strategy is read on every call, so the value checked is what the dialog would
        // hand back and not just the widget's text.
        const BackupStrategy s = dlg->ReadStrategy();
        if (name == "EditDelaySecond")
            return s.delaySecond;
        if (name == "EditDelayTimes")
            return s.delayTimes;
        if (name == "CSpinEditDate")
            return s.date;
        if (name == "CSpinEditHour")
            return s.hour;
        // Any name not matched above falls through to minute, which is how "CSpinEditMinute" is
        // served.
        return s.minute;
    }

    // Focuses the field, selects its text and types over it; an empty text
    // erases the selection with Backspace.
    static bool TypeOver(QWidget* field, const QString& typed) {
        field->setFocus(Qt::OtherFocusReason);
        // Focus can be refused, for example by a hidden or disabled widget, so the caller learns
        // of it here instead of typing into the wrong widget.
        if (QApplication::focusWidget() != field)
            return false;
        // Selecting first makes the typed keys replace the loaded value rather than append to it.
        if (auto* spin = qobject_cast<CSpinEdit*>(field))
            spin->lineEdit()->selectAll();
        else
            qobject_cast<QLineEdit*>(field)->selectAll();
        // With the whole text selected, a single Backspace leaves the field empty, which is the
        // input the leave and Enter rules are tested with.
        if (typed.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        for (const QChar c : typed) {
            // Characters below 0x80 go through keyClick; others, such as the full-width digit in
            // the delay row, are sent as key events that carry text.
            if (c.unicode() < 0x80)
                QTest::keyClick(field, c.toLatin1());
            else // keyClick takes ASCII only; an input method sends such text.
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
        // True only says focus was gained; whether the keys were accepted is left to the caller to
        // compare.
        return true;
    }
};

// Object names of the five numeric fields, spelled as Read matches them.
const char* const kNumericFields[] = {"EditDelaySecond", "EditDelayTimes", "CSpinEditDate",
                                      "CSpinEditHour", "CSpinEditMinute"};

} // namespace

// QTest runs each private slot as a test; a slot ending in _data supplies the rows for the slot of
// the same name without that suffix.
class TestModeSetDlg : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typingKeepsDigitsAndClampsOnRelease_data();
    void typingKeepsDigitsAndClampsOnRelease();
    void leavingFieldFillsDefault_data();
    void leavingFieldFillsDefault();
    void loadAndRead_data();
    void loadAndRead();
    void versionKeepingLoadsAndReads_data();
    void versionKeepingLoadsAndReads();
    void radioButtonsToggleRetryControls();
    void scheduleLayoutByMode_data();
    void scheduleLayoutByMode();
    void hourlyMovesMinuteIntoHourPlace();
    void freshDialogMatchesItsMode();
    void cancelChangesNothing();
    void diskCheckIsOffUntilChosen();
    void controlsBelowTheGroupsDoNotOverlap();
    void enterAcceptsAfterLeaveRule_data();
    void enterAcceptsAfterLeaveRule();
};

// Columns are the field's object name, the keys typed, and the text expected while focus is still
// in the field. Rows cover dropped non-digits and values clamped to each field's range.
void TestModeSetDlg::typingKeepsDigitsAndClampsOnRelease_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("delay: letter dropped") << "EditDelaySecond"
                                           << "1a2"
                                           << "12";
    QTest::newRow("delay: full-width digit dropped") << "EditDelaySecond"
                                                     << "4５5"
                                                     << "45";
    QTest::newRow("delay: above 120") << "EditDelaySecond"
                                      << "150"
                                      << "120";
    QTest::newRow("delay: below 1") << "EditDelaySecond"
                                    << "0"
                                    << "1";
    QTest::newRow("delay: upper limit kept") << "EditDelaySecond"
                                             << "120"
                                             << "120";
    QTest::newRow("times: sign and space dropped") << "EditDelayTimes"
                                                   << "-+ 7"
                                                   << "7";
    QTest::newRow("times: above 10") << "EditDelayTimes"
                                     << "11"
                                     << "10";
    QTest::newRow("times: below 1") << "EditDelayTimes"
                                    << "0"
                                    << "1";
    QTest::newRow("date: punctuation dropped") << "CSpinEditDate"
                                               << "2.-8"
                                               << "28";
    QTest::newRow("date: above 31") << "CSpinEditDate"
                                    << "32"
                                    << "31";
    QTest::newRow("date: below 1") << "CSpinEditDate"
                                   << "0"
                                   << "1";
    QTest::newRow("hour: letters dropped") << "CSpinEditHour"
                                           << "x1y5"
                                           << "15";
    QTest::newRow("hour: above 23") << "CSpinEditHour"
                                    << "24"
                                    << "23";
    QTest::newRow("hour: 0 allowed") << "CSpinEditHour"
                                     << "0"
                                     << "0";
    QTest::newRow("minute: colon dropped") << "CSpinEditMinute"
                                           << "4:5"
                                           << "45";
    QTest::newRow("minute: above 59") << "CSpinEditMinute"
                                      << "60"
                                      << "59";
    QTest::newRow("minute: 0 allowed") << "CSpinEditMinute"
                                       << "0"
                                       << "0";
}

// For example, the row "delay: above 120" types "150" into EditDelaySecond. The field must already
// show "120" before focus leaves, and ReadStrategy must give delaySecond 120.
void TestModeSetDlg::typingKeepsDigitsAndClampsOnRelease() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    Dialog d;
    QVERIFY(d.Open());
    QWidget* edit = d.Field(field);
    QVERIFY(edit);
    QVERIFY(Dialog::TypeOver(edit, typed));
    // Still in the field: only the key rules have run.
    QVERIFY(edit->hasFocus());
    QCOMPARE(Dialog::Text(edit), expected);
    // Checking the integer as well shows that ReadStrategy sees the clamped text, not the raw
    // keys.
    QCOMPARE(d.Read(field), expected.toInt());
}

// An emptied field gets its default only once it loses focus: 10 for delay, 3 for times, 1 for
// date and minute, 0 for hour. A typed 0 in hour or minute and a typed 45 in delay are kept as
// they are.
void TestModeSetDlg::leavingFieldFillsDefault_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("delay emptied") << "EditDelaySecond"
                                   << ""
                                   << "10";
    QTest::newRow("times emptied") << "EditDelayTimes"
                                   << ""
                                   << "3";
    QTest::newRow("date emptied") << "CSpinEditDate"
                                  << ""
                                  << "1";
    QTest::newRow("hour emptied") << "CSpinEditHour"
                                  << ""
                                  << "0";
    QTest::newRow("minute emptied") << "CSpinEditMinute"
                                    << ""
                                    << "1";
    QTest::newRow("hour 0 stays") << "CSpinEditHour"
                                  << "0"
                                  << "0";
    QTest::newRow("minute 0 stays") << "CSpinEditMinute"
                                    << "0"
                                    << "0";
    QTest::newRow("delay typed value stays") << "EditDelaySecond"
                                             << "45"
                                             << "45";
}

void TestModeSetDlg::leavingFieldFillsDefault() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    Dialog d;
    QVERIFY(d.Open());
    QWidget* edit = d.Field(field);
    QVERIFY(edit);
    QVERIFY(Dialog::TypeOver(edit, typed));
    // Right after typing, the text must still equal what was typed (empty for the emptied rows),
    // so the default is not applied while the field has focus.
    QCOMPARE(Dialog::Text(edit), typed);

    // Tab moves focus to the next widget, which is what triggers the leave rule checked below.
    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(!edit->hasFocus());
    QCOMPARE(Dialog::Text(edit), expected);
    QCOMPARE(d.Read(field), expected.toInt());
}

// Each row loads a strategy and expects ReadStrategy to return the expected one. The last row
// loads isWaitNext 7 yet expects the unchanged wait strategy back, so only zero versus non-zero
// survives a round trip.
void TestModeSetDlg::loadAndRead_data() {
    QTest::addColumn<BackupStrategy>("strategy");
    QTest::addColumn<BackupStrategy>("expected");

    const BackupStrategy retry{0, 120, 10, 4, 31, 6, 23, 59};
    const BackupStrategy wait{1, 1, 1, 2, 1, 3, 0, 0};
    QTest::newRow("retry") << retry << retry;
    QTest::newRow("wait for next run") << wait << wait;
    QTest::newRow("defaults") << BackupStrategy{} << BackupStrategy{};
    BackupStrategy anyNonZero = wait;
    anyNonZero.isWaitNext = 7;
    QTest::newRow("any non-zero waits") << anyNonZero << wait;
}

void TestModeSetDlg::loadAndRead() {
    QFETCH(BackupStrategy, strategy);
    QFETCH(BackupStrategy, expected);

    // No show is needed here: checked state, enabled state and combo indexes are set without the
    // dialog being visible.
    TModeSetDlg dlg;
    dlg.LoadStrategy(strategy);
    QCOMPARE(dlg.ReadStrategy(), expected);

    // RadioButton1 stands for waiting and RadioButton2 for retrying; the delay fields are enabled
    // only while retrying.
    const bool wait = strategy.isWaitNext != 0;
    QCOMPARE(dlg.RadioButton1()->isChecked(), wait);
    QCOMPARE(dlg.RadioButton2()->isChecked(), !wait);
    QCOMPARE(dlg.EditDelaySecond()->isEnabled(), !wait);
    QCOMPARE(dlg.EditDelayTimes()->isEnabled(), !wait);
    // The combo indexes are expected to equal mode and week exactly, with no offset.
    QCOMPARE(dlg.ComboBoxMode()->currentIndex(), strategy.mode);
    QCOMPARE(dlg.ComboBoxWeek()->currentIndex(), strategy.week);
}

// The typed column holds text put into the days edit with setText after loading; an empty value
// means the loaded text is kept. Shown is the edit's text and read is what ReadVersionDays
// returns.
void TestModeSetDlg::versionKeepingLoadsAndReads_data() {
    QTest::addColumn<bool>("keep");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("typed"); // empty: the loaded text is kept
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("read");
    // clang-format off
    QTest::newRow("kept until space is needed") << true << 0 << QString() << "" << 0;
    QTest::newRow("kept for 30 days")           << true << 30 << QString() << "30" << 30;
    QTest::newRow("not kept")                   << false << 7 << QString() << "7" << 7;
    // A lone space is shown as it is but reads as 0.
    QTest::newRow("field emptied")              << true << 30 << " " << " " << 0;
    // clang-format on
}

void TestModeSetDlg::versionKeepingLoadsAndReads() {
    QFETCH(bool, keep);
    QFETCH(int, days);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, read);
    TModeSetDlg dlg;
    // A fresh dialog keeps versions with no age limit.
    QVERIFY(dlg.CheckKeepVersions()->isChecked());
    QCOMPARE(dlg.CheckKeepVersions()->text(), QString("保留旧版本"));
    QCOMPARE(dlg.ReadVersionDays(), 0);
    // LoadVersionKeeping sets both the check box and the days edit; the asserts below check the
    // box's state and the edit's enabled state.
    dlg.LoadVersionKeeping(keep, days);
    if (!typed.isEmpty())
        dlg.EditVersionDays()->setText(typed);
    QCOMPARE(dlg.EditVersionDays()->text(), shown);
    QCOMPARE(dlg.ReadKeepVersions(), keep);
    QCOMPARE(dlg.EditVersionDays()->isEnabled(), keep);
    QCOMPARE(dlg.ReadVersionDays(), read);
    // Flipping the check box must flip the days edit's enabled state in either direction, not only
    // the state set by loading.
    dlg.CheckKeepVersions()->setChecked(!keep);
    QCOMPARE(dlg.EditVersionDays()->isEnabled(), !keep);
}

// Starts in wait mode, then clicks each radio button with the mouse, so the exclusive toggling and
// enabling run through the same signals a user would trigger.
void TestModeSetDlg::radioButtonsToggleRetryControls() {
    Dialog d;
    BackupStrategy s = AllFieldsShown();
    s.isWaitNext = 1;
    QVERIFY(d.Open(s));
    TModeSetDlg& dlg = *d.dlg;
    QVERIFY(!dlg.EditDelaySecond()->isEnabled());
    QVERIFY(!dlg.EditDelayTimes()->isEnabled());

    QTest::mouseClick(dlg.RadioButton2(), Qt::LeftButton);
    QVERIFY(dlg.RadioButton2()->isChecked());
    QVERIFY(!dlg.RadioButton1()->isChecked());
    QVERIFY(dlg.EditDelaySecond()->isEnabled());
    QVERIFY(dlg.EditDelayTimes()->isEnabled());
    QCOMPARE(dlg.ReadStrategy().isWaitNext, 0);

    QTest::mouseClick(dlg.RadioButton1(), Qt::LeftButton);
    QVERIFY(dlg.RadioButton1()->isChecked());
    QVERIFY(!dlg.EditDelaySecond()->isEnabled());
    QVERIFY(!dlg.EditDelayTimes()->isEnabled());
    QCOMPARE(dlg.ReadStrategy().isWaitNext, 1);
}

// Rows map each mode index to which schedule controls are visible; the hour and minute labels
// follow their spin edits.
void TestModeSetDlg::scheduleLayoutByMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("date");
    QTest::addColumn<bool>("week");
    QTest::addColumn<bool>("hour");
    QTest::addColumn<bool>("minute");

    QTest::newRow("none") << 0 << false << false << false << false;
    QTest::newRow("monthly") << 1 << true << false << true << true;
    QTest::newRow("weekly") << 2 << false << true << true << true;
    QTest::newRow("daily") << 3 << false << false << true << true;
    QTest::newRow("hourly") << 4 << false << false << false << true;
}

void TestModeSetDlg::scheduleLayoutByMode() {
    QFETCH(int, mode);
    QFETCH(bool, date);
    QFETCH(bool, week);
    QFETCH(bool, hour);
    QFETCH(bool, minute);

    // Loaded with a different mode, then switched through the combo.
    Dialog d;
    BackupStrategy s = AllFieldsShown();
    // The loaded mode always differs from the target (2 when the target is 1, otherwise 1).
    // setCurrentIndex therefore really changes the index and the mode-change handling runs.
    s.mode = mode == 1 ? 2 : 1;
    QVERIFY(d.Open(s));
    TModeSetDlg& dlg = *d.dlg;
    dlg.ComboBoxMode()->setCurrentIndex(mode);

    // isVisible is only meaningful because Open has shown the dialog; on a hidden dialog every
    // control would report false.
    QCOMPARE(dlg.CSpinEditDate()->isVisible(), date);
    QCOMPARE(dlg.ComboBoxWeek()->isVisible(), week);
    QCOMPARE(dlg.CSpinEditHour()->isVisible(), hour);
    QCOMPARE(dlg.LabelHour()->isVisible(), hour);
    QCOMPARE(dlg.CSpinEditMinute()->isVisible(), minute);
    QCOMPARE(dlg.LabelMinute()->isVisible(), minute);
    QCOMPARE(dlg.ReadStrategy().mode, mode);
}

// Home positions are captured before any strategy is loaded or the dialog is shown, so they are
// the widgets' positions before any mode has moved them.
void TestModeSetDlg::hourlyMovesMinuteIntoHourPlace() {
    Dialog d;
    TModeSetDlg& dlg = *d.dlg;
    const QPoint minuteHome = dlg.CSpinEditMinute()->pos();
    const QPoint labelHome = dlg.LabelMinute()->pos();
    const int hourX = dlg.CSpinEditHour()->x();
    const int labelHourX = dlg.LabelHour()->x();
    // If minute already sat at hour's x, the move checks below would pass without testing
    // anything.
    QVERIFY(minuteHome.x() != hourX);

    // Opened straight into hourly: the home places must not be taken from the
    // moved widgets.
    BackupStrategy s = AllFieldsShown();
    s.mode = 4;
    QVERIFY(d.Open(s));
    // In hourly mode the minute edit and label take the hour's x but keep their own y.
    QCOMPARE(dlg.CSpinEditMinute()->pos(), QPoint(hourX, minuteHome.y()));
    QCOMPARE(dlg.LabelMinute()->pos(), QPoint(labelHourX, labelHome.y()));

    // Switching to daily must put both back at their home places while the hour edit reappears.
    dlg.ComboBoxMode()->setCurrentIndex(3);
    QCOMPARE(dlg.CSpinEditMinute()->pos(), minuteHome);
    QCOMPARE(dlg.LabelMinute()->pos(), labelHome);
    QVERIFY(dlg.CSpinEditHour()->isVisible());

    dlg.ComboBoxMode()->setCurrentIndex(4);
    QCOMPARE(dlg.CSpinEditMinute()->pos(), QPoint(hourX, minuteHome.y()));
    QCOMPARE(dlg.LabelMinute()->pos(), QPoint(labelHourX, labelHome.y()));
    // Going through mode 0 before daily checks that the home places come back even when the
    // previous mode was not hourly.
    dlg.ComboBoxMode()->setCurrentIndex(0);
    dlg.ComboBoxMode()->setCurrentIndex(3);
    QCOMPARE(dlg.CSpinEditMinute()->pos(), minuteHome);
    QCOMPARE(dlg.LabelMinute()->pos(), labelHome);
}

void TestModeSetDlg::freshDialogMatchesItsMode() {
    // Shown before any strategy is loaded, the controls follow the mode the
    // combo shows ("不自动备份"), not all at once on top of each other.
    TModeSetDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // A dialog with nothing loaded starts at combo index 0, and every schedule field is expected
    // hidden for it.
    QCOMPARE(dlg.ComboBoxMode()->currentIndex(), 0);
    QVERIFY(!dlg.CSpinEditDate()->isVisible());
    QVERIFY(!dlg.ComboBoxWeek()->isVisible());
    QVERIFY(!dlg.CSpinEditHour()->isVisible());
    QVERIFY(!dlg.CSpinEditMinute()->isVisible());
}

// Edits left unfinished, one over-typed and one emptied, must not stop Cancel from rejecting the
// dialog.
void TestModeSetDlg::cancelChangesNothing() {
    const BackupStrategy s = AllFieldsShown();
    Dialog d;
    QVERIFY(d.Open(s));
    TModeSetDlg& dlg = *d.dlg;
    QSignalSpy finished(&dlg, &QDialog::finished);

    QVERIFY(Dialog::TypeOver(dlg.EditDelaySecond(), "99"));
    QVERIFY(Dialog::TypeOver(dlg.CSpinEditMinute(), ""));
    QTest::mouseClick(dlg.ButtonCancel(), Qt::LeftButton);

    QCOMPARE(finished.count(), 1);
    // QDialog::finished carries the result code as its only argument.
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(!dlg.isVisible());

    // Reloading the original strategy after the edits must give it back exactly, so loading
    // overwrites the typed text.
    dlg.LoadStrategy(s);
    QCOMPARE(dlg.ReadStrategy(), s);
}

// Same empty and typed inputs as the leave rows, but Return is pressed while focus is still in the
// field.
void TestModeSetDlg::enterAcceptsAfterLeaveRule_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("minute emptied") << "CSpinEditMinute"
                                    << ""
                                    << "1";
    QTest::newRow("minute typed") << "CSpinEditMinute"
                                  << "45"
                                  << "45";
    QTest::newRow("hour emptied") << "CSpinEditHour"
                                  << ""
                                  << "0";
    QTest::newRow("date emptied") << "CSpinEditDate"
                                  << ""
                                  << "1";
    QTest::newRow("delay emptied") << "EditDelaySecond"
                                   << ""
                                   << "10";
    QTest::newRow("times emptied") << "EditDelayTimes"
                                   << ""
                                   << "3";
}

void TestModeSetDlg::enterAcceptsAfterLeaveRule() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    Dialog d;
    QVERIFY(d.Open());
    TModeSetDlg& dlg = *d.dlg;
    QSignalSpy finished(&dlg, &QDialog::finished);
    QWidget* edit = d.Field(field);
    QVERIFY(edit);
    QVERIFY(Dialog::TypeOver(edit, typed));
    // The dialog must accept, and by then the emptied field must show the same default as on
    // leaving, so ReadStrategy never sees an empty field.
    QTest::keyClick(edit, Qt::Key_Return);

    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    QCOMPARE(Dialog::Text(edit), expected);
    QCOMPARE(d.Read(field), expected.toInt());
}

// The disk check starts unchecked with its days edit disabled and reads 0. Checking it enables the
// edit and reads 30 without any load, and LoadDiskCheckDays both sets the days and checks the box.
void TestModeSetDlg::diskCheckIsOffUntilChosen() {
    TModeSetDlg dlg;
    QVERIFY(!dlg.CheckBoxDiskCheck()->isChecked());
    QVERIFY(!dlg.CSpinEditDiskCheckDays()->isEnabled());
    QCOMPARE(dlg.ReadDiskCheckDays(), 0);
    dlg.CheckBoxDiskCheck()->setChecked(true);
    QVERIFY(dlg.CSpinEditDiskCheckDays()->isEnabled());
    QCOMPARE(dlg.ReadDiskCheckDays(), 30);
    dlg.LoadDiskCheckDays(7);
    QVERIFY(dlg.CheckBoxDiskCheck()->isChecked());
    QCOMPARE(dlg.ReadDiskCheckDays(), 7);
    // Loading 0 must read back 0.
    dlg.LoadDiskCheckDays(0);
    QCOMPARE(dlg.ReadDiskCheckDays(), 0);
}

// The rows below the groups (the disk check, the disk-arrival backup and the
// buttons) each keep their own band inside the dialog.
void TestModeSetDlg::controlsBelowTheGroupsDoNotOverlap() {
    TModeSetDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Each row's geometry is in the dialog's own coordinates, so it can be compared with
    // dlg.rect() directly.
    const QWidget* rows[] = {dlg.CheckBoxDiskCheck(), dlg.CSpinEditDiskCheckDays(),
                             dlg.CheckBoxBackupOnArrival(), dlg.ButtonOk(), dlg.ButtonCancel()};
    for (const QWidget* row : rows)
        QVERIFY2(dlg.rect().contains(row->geometry()), qPrintable(row->objectName()));
    const QRect arrival = dlg.CheckBoxBackupOnArrival()->geometry();
    // The arrival check box must start no higher than the bottom of the disk-check days edit and
    // must end above the OK button's top.
    QVERIFY(arrival.top() >= dlg.CSpinEditDiskCheckDays()->geometry().bottom());
    QVERIFY(arrival.bottom() < dlg.ButtonOk()->geometry().top());
    QCOMPARE(dlg.CheckBoxBackupOnArrival()->text(), QStringLiteral("插入备份磁盘时自动备份"));
}

// QTEST_MAIN builds the application object and runs every slot in order; the .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestModeSetDlg)
#include "tst_modesetdlg.moc"
