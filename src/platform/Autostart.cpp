/*
 * Reads and writes the desktop's autostart entry in $XDG_CONFIG_HOME/autostart, or
 * ~/.config/autostart when that is unset. AutostartEnabled reads the entry under the current name,
 * and the other name only when that file is missing. ChangeAutostart deletes both files, or writes
 * a fresh entry whose Exec comes from DesktopExecQuoted and then deletes the one under the other
 * name. EscapedValue and UnescapedValue convert between plain values and the desktop-entry string
 * escapes that DesktopEntryValue undoes.
 */
#include "platform/Autostart.h"

#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/PathCodec.h"

#include <QDir>

#include <cerrno>
#include <unistd.h>

namespace quorvel {

namespace {

// Longer than any entry the program or a session's settings write.
constexpr qsizetype kEntryReadLimit = 64 * 1024;

// The result ends in a slash, so callers append a file name directly.
QString AutostartFolder() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/");
}

// A value as the desktop-entry string rules want it written.
QString EscapedValue(const QString& value) {
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            escaped += c;
        }
    }
    // Only a leading space needs \s, because DesktopEntryValue trims values; " a b" is written as
    // "\sa b".
    if (escaped.startsWith(QLatin1Char(' ')))
        escaped.replace(0, 1, QStringLiteral("\\s"));
    return escaped;
}

QString UnescapedValue(const QString& value) {
    QString plain;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            plain += c;
            continue;
        }
        switch (value.at(++i).unicode()) {
        case u's':
            plain += QLatin1Char(' ');
            break;
        case u'n':
            plain += QLatin1Char('\n');
            break;
        case u't':
            plain += QLatin1Char('\t');
            break;
        case u'r':
            plain += QLatin1Char('\r');
            break;
        // An unknown escape drops the backslash and keeps the character: "\\" gives one backslash,
        // "\x" gives "x".
        default:
            plain += value.at(i);
        }
    }
    return plain;
}

// Whether the entry at path exists and the desktop would start it.
bool EntryEnabled(const QString& path) {
    // An entry that cannot be read, a missing one included, counts as switched off.
    const Result<QByteArray> text = ReadFileStart(path, kEntryReadLimit);
    if (!text)
        return false;
    // X-GNOME-Autostart-enabled switches the entry off only when it is exactly "false"; a missing
    // key leaves it on.
    if (DesktopEntryValue(*text, QStringLiteral("Hidden")) == QLatin1String("true"))
        return false;
    return DesktopEntryValue(*text, QStringLiteral("X-GNOME-Autostart-enabled")) !=
           QLatin1String("false");
}

// The absolute program folder a portable start was given, or nothing.
QString PortableHome() {
    // A relative folder is made absolute against the current directory, so the entry still finds
    // it when the desktop starts the program elsewhere.
    const QString home = qEnvironmentVariable("QUORVEL_HOME");
    return home.isEmpty() ? QString() : QDir(home).absolutePath();
}

Result<void> DeleteEntry(const QString& path) {
    // A missing file counts as deleted, so deleting twice succeeds.
    if (::unlink(EncodePath(path).constData()) != 0 && errno != ENOENT)
        return LastSystemError();
    return {};
}

} // namespace

QString AutostartEntryPath() {
    return AutostartFolder() + QStringLiteral("org.quorvel.QuorvelBackup.desktop");
}

QString LegacyAutostartEntryPath() {
    return AutostartFolder() + QStringLiteral("QuorvelBackup.desktop");
}

bool AutostartEnabled() {
    const QString entry = AutostartEntryPath();
    // The test is for existence, not for being enabled: a switched-off entry under the current
    // name is not overridden by an enabled one under the other name.
    if (PathExists(entry))
        return EntryEnabled(entry);
    return EntryEnabled(LegacyAutostartEntryPath());
}

// Example: /a/$b"c becomes /a/\$b\"c here, then the string escapes turn each backslash into two,
// giving "/a/\\$b\\"c" in quotes.
QString DesktopExecQuoted(const QString& path) {
    QString quoted;
    for (const QChar c : path) {
        // Inside double quotes: ", `, $ and \ are escaped with a backslash.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // The desktop-entry string rules turn each backslash into two again (and
    // a line break into \n), and a field code needs its percent sign doubled.
    quoted = EscapedValue(quoted);
    // The percent sign is doubled after the escaping, so 50% is written as 50%%.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString DesktopEntryValue(const QByteArray& text, const QString& key) {
    bool inEntryGroup = false;
    // Blank lines and comments are skipped, and a group header sets whether the next keys count.
    // Keys in other groups, and localized keys such as Name[x], never match. The first match wins,
    // and equals > 0 rules out an empty key.
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inEntryGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inEntryGroup && equals > 0 && line.left(equals).trimmed() == key)
            return UnescapedValue(line.mid(equals + 1).trimmed());
    }
    return {};
}

Result<void> ChangeAutostart(bool on, const QString& executable) {
    const QString path = AutostartEntryPath();
    // If deleting the current entry fails, the one under the other name is left untouched.
    if (!on) {
        if (const Result<void> deleted = DeleteEntry(path); !deleted)
            return deleted;
        return DeleteEntry(LegacyAutostartEntryPath());
    }
    if (const Result<void> made = MakeFolders(AutostartFolder()); !made)
        return made;
    QString exec = DesktopExecQuoted(executable);
    // Example: Exec=env "QUORVEL_HOME=/p" "/p/app".
    if (const QString home = PortableHome(); !home.isEmpty())
        exec = QStringLiteral("env ") + DesktopExecQuoted(QStringLiteral("QUORVEL_HOME=") + home) +
               QLatin1Char(' ') + exec;
    // TryExec takes the path with the string escapes alone, without Exec's quoting.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Quorvel文件快备\n"
                                         "TryExec=") +
                          EscapedValue(executable) + QStringLiteral("\nExec=") + exec +
                          QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
    // If the write fails, the entry under the other name stays and the setting reads as before.
    if (const Result<void> written = WriteFileReplacing(path, entry.toUtf8(), 0644); !written)
        return written;
    // The entry under the old name is this one now.
    return DeleteEntry(LegacyAutostartEntryPath());
}

// Kept for callers above until they move.
int SetAutostart(bool on, const QString& executable) {
    // ErrorCode folds the result into 0 or the failed step's errno.
    return ErrorCode(ChangeAutostart(on, executable));
}

} // namespace quorvel
