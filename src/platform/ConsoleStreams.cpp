#include "platform/ConsoleStreams.h"

#include "platform/FileOps.h"
#include "platform/LogFiles.h"
#include "platform/PathCodec.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quorvel {

namespace {

int Descriptor(ConsoleStream stream) {
    return stream == ConsoleStream::Out ? STDOUT_FILENO : STDERR_FILENO;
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

void WriteBytes(ConsoleStream stream, const QByteArray& bytes) {
    // A closed pipe or a full disk: nothing more to be done.
    (void)WriteAll(Descriptor(stream), bytes.constData(), bytes.size());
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
