/*
 * Starts an executable in a controlled environment and holds it until destruction, which kills and
 * reaps it if it still runs. Out and Err pull whatever the process has written since the last call
 * and append it to a buffer, so each call returns everything written so far. RunProgram chains
 * these steps: start, wait up to the timeout, then read the exit code and both streams. A run that
 * times out reads exit code -1 and is killed by the destructor when RunProgram returns.
 */
#include "ProgramProcess.h"

#include "platform/PathCodec.h"

#include <csignal>

namespace quorvel::test {

ProgramProcess::ProgramProcess(const QString& executable, const QStringList& arguments,
                               const QString& home, bool offscreen) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVEL_HOME"), home);
    // A fixed UTF-8 C locale gives the program the same messages and text encoding on every
    // machine.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    if (offscreen)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    else
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Both display variables are dropped whatever the test's own environment holds, so the program
    // cannot reach a real display server.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process_.setProcessEnvironment(environment);
    process_.start(executable, arguments);
    process_.waitForStarted(30000);
}

ProgramProcess::~ProgramProcess() {
    if (process_.state() != QProcess::NotRunning) {
        ::kill(pid_t(process_.processId()), SIGCONT);
        process_.kill();
        process_.waitForFinished(30000);
    }
}

void ProgramProcess::Signal(int signal) {
    if (process_.state() != QProcess::NotRunning)
        ::kill(pid_t(process_.processId()), signal);
}

bool ProgramProcess::Finish(int timeoutMs) {
    return process_.state() == QProcess::NotRunning || process_.waitForFinished(timeoutMs);
}

int ProgramProcess::ExitCode() const {
    // A process still running and one ended by a signal both read as -1, so a crash is never
    // mistaken for exit code 0.
    if (process_.state() != QProcess::NotRunning || process_.exitStatus() != QProcess::NormalExit)
        return -1;
    return process_.exitCode();
}

QString ProgramProcess::Out() {
    out_ += process_.readAllStandardOutput();
    return DecodePath(out_);
}

QString ProgramProcess::Err() {
    err_ += process_.readAllStandardError();
    return DecodePath(err_);
}

QByteArray ProgramResult::Describe() const {
    return QStringLiteral("exit %1\n--- stdout:\n%2\n--- stderr:\n%3")
        .arg(exitCode)
        .arg(out, err)
        .toUtf8();
}

ProgramResult RunProgram(const QString& executable, const QStringList& arguments,
                         const QString& home, int timeoutMs) {
    ProgramProcess process(executable, arguments, home);
    ProgramResult result;
    process.Finish(timeoutMs);
    result.exitCode = process.ExitCode();
    result.out = process.Out();
    result.err = process.Err();
    return result;
}

} // namespace quorvel::test
