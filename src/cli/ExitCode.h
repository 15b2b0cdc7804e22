#pragma once

#include <QString>

#include <stdexcept>

namespace quorvel {

// The exit status of quorvel-cli, the same for every command.
enum class ExitCode {
    Success = 0,     // everything was done
    SomeFailed = 1,  // some files were not backed up, restored or found intact
    NothingDone = 2, // nothing to back up, the target unavailable, no disk to check
    Stopped = 3,     // stopped by SIGINT or SIGTERM
    CannotRun = 4,   // wrong arguments, an unusable catalogue, another writer running, an error
};

// Ends a command: the message is shown as one line on standard error.
class CommandError : public std::runtime_error {
public:
    CommandError(const QString& message, ExitCode code = ExitCode::CannotRun)
        : std::runtime_error(message.toStdString()), message_(message), code_(code) {}
    const QString& message() const { return message_; }
    ExitCode code() const { return code_; }

private:
    QString message_;
    ExitCode code_;
};

} // namespace quorvel
