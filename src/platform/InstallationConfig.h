#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// One key of an installation settings file in INI form ("key=value" lines,
// optionally below a "[General]" header), read as raw bytes. The value is
// everything after "key=" up to the end of its line (LF or CR LF), byte for
// byte: commas, semicolons, quotes and spaces belong to it. Lines under other
// sections and comment lines do not count.
struct ConfigEntry {
    enum class State {
        Absent,     // no such file, or the key is not in it
        Set,        // value holds the bytes (possibly none)
        Repeated,   // the key is given on two lines: line and otherLine
        Misspelt,   // "key =" or an indented key: refused rather than ignored
        Unreadable, // the file exists but cannot be read: error says why
    };
    State state = State::Absent;
    QByteArray value;
    int line = 0; // 1-based line of the key, when there is one
    int otherLine = 0;
    QString error;
};

ConfigEntry ReadConfigEntry(const QString& filePath, const QByteArray& key);

// The same rules applied to a file's contents.
ConfigEntry ParseConfigEntry(const QByteArray& contents, const QByteArray& key);

} // namespace quorvel
