/*
 * Finds one key in an INI-style installation file without altering its value. ReadConfigEntry
 * reads the whole file with raw reads and hands the bytes to ParseConfigEntry. ParseConfigEntry
 * scans the lines once, tracking whether it is in the general section, the first and second exact
 * match of the key, and the first line whose name only matches after trimming. The result state is
 * then chosen with a misspelling outranking a repeat, and a repeat outranking a single value.
 */
#include "platform/InstallationConfig.h"

#include "platform/PathCodec.h"
#include "platform/Result.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quorvel {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Strips only spaces and tabs from both ends, so " \tkey " gives "key" and an all-blank line gives
// an empty array.
QByteArray TrimmedBlanks(const QByteArray& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text.at(begin)))
        ++begin;
    while (end > begin && IsBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

// Hand-written: QSettings splits values at commas, cuts them at ";" and
// trims them, and the value must keep every byte the user wrote.
ConfigEntry ParseConfigEntry(const QByteArray& contents, const QByteArray& key) {
    ConfigEntry entry;
    QByteArray text = contents;
    if (text.startsWith("\xEF\xBB\xBF")) // a byte-order mark left by an editor
        text.remove(0, 3);
    bool inGeneral = true; // keys before any section header are general ones
    int lineNumber = 0;
    int misspeltLine = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArray line = text.mid(start, end - start);
        // Moves past the LF, so text ending in "\n" yields no extra empty line, and a last line
        // without LF still ends the loop.
        start = end + 1;
        ++lineNumber;
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray trimmed = TrimmedBlanks(line);
        // Headers are recognised on the trimmed line; any other header, such as "[Paths]", hides
        // the following keys until "[General]" appears again.
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            inGeneral = trimmed == "[General]";
            continue;
        }
        if (!inGeneral || trimmed.startsWith(';') || trimmed.startsWith('#'))
            continue;
        // The '=' is searched in the untrimmed line, so the name keeps its blanks: "key =x" gives
        // name "key ", which fails the exact test but matches after trimming.
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray name = line.left(equals);
        if (name == key) {
            if (entry.line == 0) {
                entry.line = lineNumber;
                // The value keeps trailing blanks and separators: "key= a;b " stores " a;b ".
                entry.value = line.mid(equals + 1);
            } else if (entry.otherLine == 0) {
                entry.otherLine = lineNumber;
            }
        } else if (misspeltLine == 0 && TrimmedBlanks(name) == key) {
            misspeltLine = lineNumber;
        }
    }
    // A misspelling anywhere discards any value and line numbers found. With two exact lines, both
    // numbers are kept but the value is dropped. With no match, the state stays Absent.
    if (misspeltLine != 0) {
        entry = ConfigEntry{};
        entry.state = ConfigEntry::State::Misspelt;
        entry.line = misspeltLine;
    } else if (entry.otherLine != 0) {
        entry.state = ConfigEntry::State::Repeated;
        entry.value.clear();
    } else if (entry.line != 0) {
        entry.state = ConfigEntry::State::Set;
    }
    return entry;
}

ConfigEntry ReadConfigEntry(const QString& filePath, const QByteArray& key) {
    ConfigEntry entry;
    const int fd = ::open(EncodePath(filePath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is Absent with no error text, as though the key were not given; any other
        // open failure is Unreadable.
        if (errno != ENOENT) {
            entry.state = ConfigEntry::State::Unreadable;
            entry.error = LastSystemError().text();
        }
        return entry;
    }
    QByteArray contents;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried instead of being reported as Unreadable.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            entry.state = ConfigEntry::State::Unreadable;
            entry.error = LastSystemError().text();
            ::close(fd);
            return entry;
        }
        if (n == 0)
            break;
        contents.append(buffer, n);
    }
    ::close(fd);
    return ParseConfigEntry(contents, key);
}

} // namespace quorvel
