/*
 * Starts a measured command through the launcher and reads back what the launcher recorded. Run
 * builds the arguments as the launcher, the report path and then the command. It builds an
 * environment in which the extra entries override inherited ones, spawns with posix_spawn, waits,
 * and parses the report's exit=, seconds= and rss_kb= lines. The report file is removed first, so
 * a report left from an earlier run is never read as this one's.
 */
#include "ProcessMeter.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The POSIX process environment, declared here because no standard header is required to declare
// it.
extern char** environ;

namespace quorvel::bench {

ProcessMeter::ProcessMeter(const QString& launcher, const QString& reportFile)
    : launcher_(launcher), reportFile_(reportFile) {}

bool ProcessMeter::Ready() const {
    return ::access(launcher_.toLocal8Bit().constData(), X_OK) == 0;
}

ProcessOutcome ProcessMeter::Run(const QStringList& command, const QStringList& extra) const {
    ProcessOutcome outcome;
    if (command.isEmpty())
        return outcome;
    QFile::remove(reportFile_);
    std::vector<QByteArray> arguments{launcher_.toLocal8Bit(), reportFile_.toLocal8Bit()};
    for (const QString& argument : command)
        arguments.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // This process's environment, with the extra entries in place of any of
    // the same name.
    std::vector<QByteArray> entries;
    for (const QString& entry : extra)
        entries.push_back(entry.toLocal8Bit());
    for (char** variable = environ; *variable; ++variable) {
        const QByteArray entry(*variable);
        // The name keeps its '=', so "PATH=/bin" gives "PATH=" and an extra "PATHX=1" does not
        // replace PATH. An entry without '=' gives an empty name, which every extra entry starts
        // with, so such an entry is dropped whenever extra is non-empty.
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        bool replaced = false;
        for (const QString& added : extra)
            replaced = replaced || added.toLocal8Bit().startsWith(name);
        if (!replaced)
            entries.push_back(entry);
    }
    std::vector<char*> envp;
    for (QByteArray& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2(2, 1) in the child makes its standard output a copy of standard error.
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    pid_t pid = 0;
    // posix_spawn does no PATH search, so the launcher must be given as a path. The launcher
    // receives the command and does the lookup itself.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return outcome;
    int status = 0;
    pid_t waited;
    // Retries when a signal interrupts waitpid, so a signal does not end the wait early.
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);

    QFile report(reportFile_);
    if (waited != pid || !report.open(QIODevice::ReadOnly))
        return outcome;
    // started is set only after the child was reaped and its report opened. A launcher that exits
    // without writing a report leaves every field at its default.
    outcome.started = true;
    for (const QByteArray& line : report.readAll().split('\n')) {
        // A line missing from the report leaves its field at the default: exitCode -1, seconds 0,
        // peakRssKb 0.
        const QByteArray value = line.mid(line.indexOf('=') + 1);
        if (line.startsWith("exit="))
            outcome.exitCode = value.toInt();
        else if (line.startsWith("seconds="))
            outcome.seconds = value.toDouble();
        else if (line.startsWith("rss_kb="))
            outcome.peakRssKb = value.toLongLong();
    }
    return outcome;
}

} // namespace quorvel::bench
