#include "platform/ConsoleStreams.h"

#include "platform/FileOps.h"
#include "platform/LogFiles.h"
#include "platform/PathCodec.h"

#include <cerrno>
#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quorvel {

namespace {

int Descriptor(ConsoleStream stream) {
    return stream == ConsoleStream::Out ? STDOUT_FILENO : STDERR_FILENO;
}

int& FirstError(ConsoleStream stream) {
    static int errors[2] = {0, 0};
    return errors[stream == ConsoleStream::Out ? 0 : 1];
}

bool& Silenced(ConsoleStream stream) {
    static bool silenced[2] = {false, false};
    return silenced[stream == ConsoleStream::Out ? 0 : 1];
}

} // namespace

bool IsTerminal(ConsoleStream stream) {
    return ::isatty(Descriptor(stream)) == 1;
}

bool InputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

int TerminalColumns(ConsoleStream stream) {
    struct winsize size {};
    if (::ioctl(Descriptor(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

std::optional<int> TerminalWidth(ConsoleStream stream) {
    struct winsize size {};
    if (::ioctl(Descriptor(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return int(size.ws_col);
    return std::nullopt;
}

void WriteBytes(ConsoleStream stream, const QByteArray& bytes) {
    if (Silenced(stream))
        return;
    // A closed pipe or a full disk: nothing more can be written, but the
    // first failure is kept for the end of the command.
    const Result<void> written = WriteAll(Descriptor(stream), bytes.constData(), bytes.size());
    if (!written && FirstError(stream) == 0)
        FirstError(stream) = written.error().code() != 0 ? written.error().code() : EIO;
}

void SilenceStream(ConsoleStream stream, bool silenced) {
    Silenced(stream) = silenced;
}

int StreamWriteError(ConsoleStream stream) {
    if (FirstError(stream) == 0 && !Silenced(stream) && ::fsync(Descriptor(stream)) != 0 &&
        (errno == ENOSPC || errno == EIO || errno == EDQUOT))
        FirstError(stream) = errno; // a file on a full disk reports late
    return FirstError(stream);
}

void IgnoreBrokenPipe() {
    // A reader that went away shows up as EPIPE on the write, not as the end.
    ::signal(SIGPIPE, SIG_IGN);
}

void WriteText(ConsoleStream stream, const QString& text) {
    static const QByteArray codeset = LocaleCodeset();
    WriteBytes(stream, EncodeLocaleText(text, codeset));
}

void WriteLine(ConsoleStream stream, const QString& text) {
    WriteText(stream, text + QLatin1Char('\n'));
}

std::optional<QString> ReadInputLine() {
    QByteArray line;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0)
            return std::nullopt; // a signal (the user stopping) or an error
        if (n == 0)
            return line.isEmpty() ? std::nullopt : std::optional<QString>(DecodePath(line));
        if (c == '\n')
            return DecodePath(line);
        line.append(c);
    }
}

} // namespace quorvel
