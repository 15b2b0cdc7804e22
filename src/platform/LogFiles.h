#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorvel {

inline constexpr char kWorkLogName[] = "QuorvelBackup.log";
inline constexpr char kDebugLogName[] = "QuorvelDebug.log";

// Appends one entry to the work log / debug log in the program folder. The
// file is opened, written and closed for every entry; every line feed is
// written as CR LF in the user's locale encoding. Never raises; an entry that
// cannot be written is dropped.
void WriteWorkLogFile(const QString& text);
void WriteDebugLog(const QString& text);

// Appends one entry to the log file at path (the two writers above use it).
void AppendLogEntry(const QString& path, const QString& text);

// The bytes of one entry: text plus a line feed, every line feed as CR LF,
// converted to the given character set (UTF-8 when it is ASCII or empty).
QByteArray EncodeLogEntry(const QString& text, const QByteArray& codeset);

// Text in the given character set (UTF-8 when it is ASCII or empty); the raw
// bytes of a name that is not UTF-8 stay as they are in UTF-8.
QByteArray EncodeLocaleText(const QString& text, const QByteArray& codeset);

// The lines of a log file's bytes in the given character set, each without
// its CR LF (an entry with a line feed in its text gives several lines).
QStringList DecodeLogLines(const QByteArray& bytes, const QByteArray& codeset);

// The work log's lines as the file holds them now; none when it is missing or
// cannot be read.
QStringList ReadWorkLogLines();

// The character set of the user's default locale (LC_CTYPE of locale "").
QByteArray LocaleCodeset();

} // namespace quorvel
