#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace quorvel {

class Clock;

// "%04X-%04X": 1A2B-3C4D
QString SerialDisplayText(quint32 serial);
// "%08X", the form stored in the catalogue: 1A2B3C4D
QString SerialText(quint32 serial);
// Exactly eight hex digits (either case) or 0.
quint32 ParseSerialText(const QString& text);
// Sixteen hex digits, high half first: 0000000000001000 for 4096.
QString Size64Text(qint64 value);
// Exactly sixteen characters, each half by ParseSerialText; anything else 0.
qint64 ParseSize64Text(const QString& text);
// The same for the stored bytes of the text.
qint64 ParseSize64Text(QByteArrayView text);
// "%04d": 0007
QString DiskNumberText(int number);
// Four characters and a unit: " 0  字节", "1.5  KB ", "3    GB ".
QString SizeText(qint64 bytes);

// A path fitted into a one-line label of 46 characters. separator is the
// path separator ('\\' for the stored Windows-style examples, '/' here).
QString ShortenPathForLabel(const QString& path, QChar separator = QLatin1Char('/'));

// A system error number told in words, for the work log.
QString SystemErrorText(int error);

// A path or name as it may stand in a log line: control characters (a line
// feed in a file name could forge a line) are written as \n, \r, \t or \xHH.
QString LogText(const QString& text);

// "yyyy-mm-dd hh:nn:ss  " + message, at the clock's time.
QString TimeStampedLine(const Clock& clock, const QString& message);

} // namespace quorvel
