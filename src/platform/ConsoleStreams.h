#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvel {

// The standard streams of a program run from a shell.
enum class ConsoleStream { Out, Err };

bool IsTerminal(ConsoleStream stream);
bool InputIsTerminal();
// The width of the terminal, 80 when it cannot be told.
int TerminalColumns(ConsoleStream stream);
// The width of the terminal as it is now (asked at every call, so a resized
// terminal, SIGWINCH, is followed); nothing when the stream is not a terminal.
std::optional<int> TerminalWidth(ConsoleStream stream);

// Writes text in the user's locale encoding (a name that is not UTF-8 keeps
// its bytes), all of it or what the stream takes before it fails.
void WriteText(ConsoleStream stream, const QString& text);
// Writes to a silenced stream are dropped (--quiet, --json).
void SilenceStream(ConsoleStream stream, bool silenced);
// The errno of the first write to the stream that failed, 0 when all went
// through (a regular file is also synced, for a full disk that tells late).
int StreamWriteError(ConsoleStream stream);
// Writes to a closed pipe fail with EPIPE instead of ending the process.
void IgnoreBrokenPipe();
// One line: text and a line feed.
void WriteLine(ConsoleStream stream, const QString& text);
// Bytes as they are (JSON, which is UTF-8 whatever the locale).
void WriteBytes(ConsoleStream stream, const QByteArray& bytes);

// One line typed on the standard input, without its line feed; nothing at
// its end, or when a signal interrupted the wait.
std::optional<QString> ReadInputLine();

} // namespace quorvel
