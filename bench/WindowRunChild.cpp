/*
 * Runs one backup task through the real main window and records how long it took. It sets up the
 * program folder, then builds the window with scripted prompts, a recording notifier and a fake
 * clock fixed at the benchmark's start time. It presses the backup button and runs an event loop
 * until the window is Idle again or 30 minutes pass. The wall time, the total fixed pauses, the
 * copied count, any error and the number of prompts go into the result. FormCreate must succeed
 * before the window is shown and the button pressed.
 */
#include "WindowRunChild.h"

#include "BenchArguments.h"
#include "ChildResult.h"
#include "FakeClock.h"
#include "ProgramRunChild.h"
#include "RecordingNotifier.h"
#include "ScriptedPrompts.h"
#include "gui/MainForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <stdexcept>

namespace quorvel::bench {

int RunWindowChild(const BenchArguments& arguments, ChildResult& result) {
    PrepareProgramFolder(arguments.home, arguments.source, arguments.target);
    test::ScriptedPrompts prompts;
    test::RecordingNotifier notifier;
    // The task starts at the time the benchmark chose, like a press at that moment.
    test::FakeClock clock(QDateTime::fromSecsSinceEpoch(arguments.start));
    qint64 waitedNs = 0;
    ConsoleSeams seams;
    seams.clock = &clock;
    seams.notifier = &notifier;
    // Each pause really sleeps, but its measured length is added to waitedNs, so the report can
    // separate fixed waits from work.
    seams.sleep = [&](int milliseconds) {
        QElapsedTimer slept;
        slept.start();
        QThread::msleep(ulong(milliseconds));
        waitedNs += slept.nsecsElapsed();
    };
    TMainForm form(prompts, SystemVolumes(), seams);
    if (!form.FormCreate())
        throw std::runtime_error("the main window could not prepare its catalogue");
    form.show();
    QCoreApplication::processEvents();

    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    // The loop checks the form every millisecond and ends on the first tick that finds it Idle, so
    // the end is seen within about a millisecond.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (form.State() == Idle)
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    QElapsedTimer clockRunning;
    clockRunning.start();
    form.ButtonBackupClick();
    // Without this check, a press that started nothing would leave the form Idle, and the first
    // poll would report a task time of almost zero.
    if (form.State() != BackingUp)
        throw std::runtime_error("the backup button did not start a task");
    poll.start();
    limit.start(30 * 60 * 1000);
    loop.exec();
    // The clock started before the click, so this time also covers the click's own synchronous
    // work and all event processing.
    const double seconds = double(clockRunning.nsecsElapsed()) / 1e9;
    if (timedOut)
        throw std::runtime_error("the task from the main window did not end within 30 minutes");
    result.Set(QStringLiteral("seconds"), seconds);
    result.Set(QStringLiteral("waits"), double(waitedNs) / 1e9);
    result.Set(QStringLiteral("copied"), CopiedFromSummary(notifier.shown));
    result.Set(QStringLiteral("error"), ErrorFromPopups(notifier.shown));
    // Both plain questions and new-target questions count as prompts.
    result.Set(QStringLiteral("prompts"),
               int(prompts.asked().size() + prompts.newTargetQuestions().size()));
    form.hide();
    return 0;
}

} // namespace quorvel::bench
