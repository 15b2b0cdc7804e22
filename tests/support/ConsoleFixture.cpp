/*
 * Builds a main console window for tests and finds its parts. ConsoleFixture owns the window along
 * with the prompts, fake volumes, clock, notifier and hooks it is given. All of these are declared
 * before form, so they exist when it is built, and Start then runs the window's creation sequence.
 * The free functions look up widgets, actions and timers by object name and the window's helpers
 * by type, and they stop the test program when one is missing.
 */
#include "ConsoleFixture.h"

#include "engine/TaskThread.h"
#include "gui/BackupSetView.h"
#include "gui/BackupTaskController.h"
#include "gui/ConsoleTray.h"
#include "gui/DiskLabelView.h"
#include "gui/ElidedLabel.h"
#include "gui/ProgressPanel.h"
#include "gui/RebuildView.h"
#include "gui/RestoreView.h"
#include "gui/TrayTip.h"
#include "gui/TreeSelectDlg.h"
#include "gui/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

namespace quorvel::test {

namespace {

// qFatal ends the test program, so a renamed child fails loudly rather than giving a null pointer.
template <typename T> T* Named(const TMainForm& form, const char* name) {
    T* child = form.findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("the console has no %s", name);
    return child;
}

// findChild searches the whole tree and, when there are several children of type T, gives one of
// them.
template <typename T> T* Only(const TMainForm& form) {
    T* child = form.findChild<T*>();
    if (!child)
        qFatal("the console has no %s", T::staticMetaObject.className());
    return child;
}

} // namespace

ConsoleFixture::ConsoleFixture(ConsoleFakes fakes, const VolumeTable& given,
                               const Clock* givenClock)
    : form(prompts, fakes.volumes ? volumes : given,
           hooks.Seams(fakes.clock ? &clock : givenClock, fakes.notifier ? &notifier : nullptr)) {
    // Both seams are replaced only when trayNoBrowser is set. Otherwise they stay empty and the
    // real program's behaviour is used.
    if (fakes.trayNoBrowser) {
        hooks.trayAvailable = [] { return true; };
        // The return after qFatal only satisfies the signature.
        hooks.openUrl = [](const QUrl&) {
            qFatal("a test opened a browser");
            return false;
        };
    }
}

void ConsoleFixture::Start() {
    if (!form.FormCreate())
        qFatal("the console could not start");
}

QString ConsoleFixture::currentView() const {
    QWidget* view = Views(form)->currentWidget();
    return view ? view->objectName() : QString();
}

QAction* ConsoleFixture::menuItem(QMenu* menu, const QString& text) {
    // Gives the first action whose text matches exactly.
    for (QAction* item : menu->actions())
        if (item->text() == text)
            return item;
    return nullptr;
}

QAction* ConsoleFixture::trayItem(const QString& text) const {
    return menuItem(TrayMenu(form), text);
}

QAction* ConsoleFixture::mainMenuItem(const QString& text) const {
    // Each heading's menu is searched in menu bar order, so the first menu holding the text wins.
    for (QAction* heading : form.menuBar()->actions())
        if (QAction* item = menuItem(heading->menu(), text))
            return item;
    return nullptr;
}

bool ConsoleFixture::menusEnabled() const {
    // A menu bar with no menus counts as enabled.
    for (QAction* menu : form.menuBar()->actions())
        if (!menu->isEnabled())
            return false;
    return true;
}

PromptRequest ConsoleFixture::lastAsked() const {
    return prompts.asked().isEmpty() ? PromptRequest{} : prompts.asked().last();
}

QWidget* WaitForModal() {
    QWidget* modal = nullptr;
    // qWaitFor keeps processing events while it polls, so a dialog opened by a queued call can
    // appear. modal keeps the widget found.
    const bool up = QTest::qWaitFor(
        [&] { return (modal = QApplication::activeModalWidget()) != nullptr; }, 5000);
    return up ? modal : nullptr;
}

bool WaitForModal(const QWidget* dialog) {
    // Answers false when 5000 ms pass with another modal up or none at all.
    return QTest::qWaitFor([&] { return QApplication::activeModalWidget() == dialog; }, 5000);
}

QStackedWidget* Views(const TMainForm& form) {
    return Named<QStackedWidget>(form, "Views");
}
QWidget* View(const TMainForm& form, Panel panel) {
    // Looked up as "Panel" plus the enum's number, so value 3 gives "Panel3". Unlike Named, this
    // answers null instead of stopping the program.
    return form.findChild<QWidget*>(QStringLiteral("Panel%1").arg(int(panel)));
}
QString StatusText(const TMainForm& form) {
    return Named<QLabel>(form, "StatusView")->text();
}
QTimer* MainTimer(const TMainForm& form) {
    return Named<QTimer>(form, "MainTimer");
}
QMenu* TrayMenu(const TMainForm& form) {
    return Named<QMenu>(form, "PopupMenu");
}
QAction* TrayBackupAction(const TMainForm& form) {
    return Named<QAction>(form, "PM_Backup");
}
QAction* AutoRunAction(const TMainForm& form) {
    return Named<QAction>(form, "MMF_AutoRun");
}
QAction* RunMinAction(const TMainForm& form) {
    return Named<QAction>(form, "MMF_RunMin");
}
QAction* RunTopAction(const TMainForm& form) {
    return Named<QAction>(form, "MMF_RunTop");
}
ProgressPanel& Progress(const TMainForm& form) {
    return *Only<ProgressPanel>(form);
}
QPushButton* StopButton(const TMainForm& form) {
    return Named<QPushButton>(form, "ButtonStop");
}
QStringList ProgressListLines(const TMainForm& form) {
    return Progress(form).Lines();
}
QProgressBar* ProgressFile(const TMainForm& form) {
    return Named<QProgressBar>(form, "ProgressFile");
}
QProgressBar* ProgressAll(const TMainForm& form) {
    return Named<QProgressBar>(form, "ProgressAll");
}
QLabel* LabelTaskName(const TMainForm& form) {
    return Named<QLabel>(form, "LabelTaskName");
}
ElidedLabel* LabelFileName(const TMainForm& form) {
    return Named<ElidedLabel>(form, "LabelFileName");
}
QLabel* LabelProgress(const TMainForm& form) {
    return Named<QLabel>(form, "LabelProgress");
}
QPlainTextEdit* MemoCollect(const TMainForm& form) {
    return Named<QPlainTextEdit>(form, "MemoCollect");
}
TBackupSetView* BackupSetView(const TMainForm& form) {
    return Only<TBackupSetView>(form);
}
TRebuildView* RebuildView(const TMainForm& form) {
    return Only<TRebuildView>(form);
}
TRestoreView* RestoreView(const TMainForm& form) {
    return Only<TRestoreView>(form);
}
TDiskLabelView* DiskLabelView(const TMainForm& form) {
    return Only<TDiskLabelView>(form);
}
TTreeSelectDlg* TreeSelectDialog(const TMainForm& form) {
    return Only<TTreeSelectDlg>(form);
}
RestoreQueue& PendingRestore(const TMainForm& form) {
    return RestoreView(form)->Queue();
}
QSystemTrayIcon* TrayIcon(const TMainForm& form) {
    return Only<ConsoleTray>(form)->Icon();
}
TTrayTip* WelcomeTip(const TMainForm& form) {
    return Only<ConsoleTray>(form)->WelcomeTip();
}
CTaskThread* TaskThread(const TMainForm& form) {
    return Only<BackupTaskController>(form)->Thread();
}
bool FirstTickDone(const TMainForm& form) {
    return Only<ConsoleActivity>(form)->FirstTickDone();
}
Scheduler& BackupScheduler(const TMainForm& form) {
    return Only<ConsoleActivity>(form)->BackupScheduler();
}
BackupProperties& Settings(const TMainForm& form) {
    return Only<ConsoleSettings>(form)->Record();
}
void SetState(const TMainForm& form, ConsoleState state) {
    Only<ConsoleActivity>(form)->SetState(state);
}
void RestoreStayOnTop(const TMainForm& form) {
    Only<WindowPlacement>(form)->RestoreStayOnTop();
}
void ExitConfirmed(TMainForm& form, ScriptedPrompts& prompts) {
    // The answer is queued before the click so that the exit confirmation takes it.
    prompts.setNextAnswer(Yes);
    form.MMF_ExitClick();
}

} // namespace quorvel::test
