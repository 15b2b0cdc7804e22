#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace quorvel::test {

// One run of one of the program's executables, started as a user would start
// it, with its own program folder (QUORVEL_HOME) and the test's environment
// otherwise (XDG_RUNTIME_DIR included). Killed and reaped when it goes out of
// scope, whatever the test's outcome.
class ProgramProcess {
public:
    // offscreen: the desktop program, shown on no screen.
    ProgramProcess(const QString& executable, const QStringList& arguments, const QString& home,
                   bool offscreen = false);
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    QProcess& process() { return process_; }
    qint64 pid() const { return process_.processId(); }
    bool Running() const { return process_.state() != QProcess::NotRunning; }
    void Signal(int signal);
    // Waits for the end; false when it did not come in time.
    bool Finish(int timeoutMs = 180000);
    // The exit status; -1 when it did not end normally.
    int ExitCode() const;
    // Everything written so far, decoded by the path codec.
    QString Out();
    QString Err();

private:
    QProcess process_;
    QByteArray out_;
    QByteArray err_;
};

// A whole run: exit status and what it wrote.
struct ProgramResult {
    int exitCode = -1;
    QString out;
    QString err;
    // For QVERIFY2: everything it wrote.
    QByteArray Describe() const;
};
ProgramResult RunProgram(const QString& executable, const QStringList& arguments,
                         const QString& home, int timeoutMs = 180000);

} // namespace quorvel::test
