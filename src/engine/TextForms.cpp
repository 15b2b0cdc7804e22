/*
 * Converts values to and from the text forms used in the catalogue, labels and logs. A serial is
 * stored as eight hex digits and a 64-bit size as two such halves, high half first. SizeText and
 * ShortenPathForLabel fit values into fixed-width display text. SystemErrorText and LogText
 * prepare error numbers and names for work-log lines, and TimeStampedLine puts the clock's time in
 * front of a message.
 */
#include "engine/TextForms.h"

#include "platform/Clock.h"
#include "platform/PathCodec.h"

#include <QLocale>

#include <cerrno>

namespace quorvel {

QString SerialDisplayText(quint32 serial) {
    return QStringLiteral("%1-%2")
        .arg(serial >> 16, 4, 16, QLatin1Char('0'))
        .arg(serial & 0xFFFF, 4, 16, QLatin1Char('0'))
        .toUpper();
}

QString SerialText(quint32 serial) {
    return QStringLiteral("%1").arg(serial, 8, 16, QLatin1Char('0')).toUpper();
}

quint32 ParseSerialText(const QString& text) {
    // A bad length or a non-hex character gives 0, so bad input cannot be told apart from
    // "00000000".
    if (text.size() != 8)
        return 0;
    quint32 value = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        int digit;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else
            return 0;
        value = (value << 4) | quint32(digit);
    }
    return value;
}

QString Size64Text(qint64 value) {
    // Negative values keep their two's complement bits: -1 becomes sixteen F's, and
    // ParseSize64Text turns those back into -1 through the cast.
    const quint64 bits = quint64(value);
    return SerialText(quint32(bits >> 32)) + SerialText(quint32(bits & 0xFFFFFFFFu));
}

qint64 ParseSize64Text(const QString& text) {
    if (text.size() != 16)
        return 0;
    return qint64((quint64(ParseSerialText(text.left(8))) << 32) | ParseSerialText(text.mid(8)));
}

qint64 ParseSize64Text(QByteArrayView text) {
    // Other lengths are rare: the text form decides them.
    if (text.size() != 16)
        return ParseSize64Text(DecodePath(text.toByteArray()));
    // As ParseSerialText, each half on its own.
    auto half = [](QByteArrayView bytes) {
        quint32 value = 0;
        for (const char c : bytes) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else
                return quint32(0);
            value = (value << 4) | quint32(digit);
        }
        return value;
    };
    // A bad digit zeroes only its own half, so "00000001ZZZZZZZZ" still gives 1 << 32 =
    // 4294967296.
    return qint64((quint64(half(text.first(8))) << 32) | half(text.sliced(8)));
}

QString DiskNumberText(int number) {
    // The field width is a minimum, so numbers above 9999 keep all their digits.
    return QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
}

QString SizeText(qint64 bytes) {
    double v = double(bytes);
    int unit = 0;
    // Each step divides by 1024 and moves one unit up, so 5000000 becomes 4.768… MB. Exactly 1024
    // stays in bytes and shows as "1024".
    while (v > 1024) {
        v *= 0.0009765625;
        ++unit;
    }
    // "#.##": at most two decimals, no trailing zeros, nothing at all for 0.
    QString digits = QString::number(v, 'f', 2);
    // Trailing zeros are chopped only while a point remains, so "10.00" becomes "10" and not "1",
    // and "0.50" later loses its leading zero to become ".5".
    while (digits.contains(QLatin1Char('.')) &&
           (digits.endsWith(QLatin1Char('0')) || digits.endsWith(QLatin1Char('.'))))
        digits.chop(1);
    if (digits == QLatin1String("0"))
        digits.clear();
    else if (digits.startsWith(QLatin1String("0.")))
        digits.remove(0, 1);
    digits.replace(QLatin1Char('.'), QLocale::system().decimalPoint());

    // Longer texts are cut to four characters: "100.5" becomes "100 " and "1023.99" becomes
    // "1023". Shorter ones are padded, so "4.77" stays "4.77" and gives "4.77 MB ".
    if (digits.size() >= 5)
        digits =
            digits.at(3) == QLatin1Char('.') ? digits.left(3) + QLatin1Char(' ') : digits.left(4);
    else if (digits.isEmpty())
        digits = QStringLiteral(" 0  ");
    else
        digits = digits.leftJustified(4, QLatin1Char(' '));

    static const char* const units[] = {"字节", " KB ", " MB ", " GB ", " TB "};
    return unit < 5 ? digits + QString::fromUtf8(units[unit]) : digits;
}

QString ShortenPathForLabel(const QString& path, QChar separator) {
    const qsizetype n = path.size();
    // Paths of 46 characters or fewer are returned unchanged.
    if (n <= 46)
        return path;
    qsizetype cut = path.lastIndexOf(separator);
    if (separator == QLatin1Char('\\'))
        cut = qMax(cut, path.lastIndexOf(QLatin1Char(':')));
    const QString name = path.mid(cut + 1);
    // The drive part: "C:" for a Windows path, the first component ("/home") here.
    QString drive;
    if (separator == QLatin1Char('/') && path.startsWith(QLatin1Char('/'))) {
        // For "/home/user/…" the drive part is "/home"; any path not starting with '/', and every
        // path when the separator is '\\', keeps its first two characters instead.
        const qsizetype second = path.indexOf(QLatin1Char('/'), 1);
        drive = second > 0 ? path.left(second) : path;
    } else {
        drive = path.left(2);
    }
    const QString dots = QString(separator) + QStringLiteral("...");
    // The last 40 characters are kept unless the name alone takes up nearly the whole path. A
    // 50-character path with no separator has 50 - 50 - 7 < 0, so it is shown as drive, "/...",
    // separator and the full name.
    if (n - name.size() - 7 > 0) {
        QString tail = path.right(40);
        int wide = 0;
        // Counts the run of characters of code 128 and above at the start of the tail; when that
        // count is even, including zero, the tail's first character is replaced by a space.
        while (wide < tail.size() && tail.at(wide).unicode() >= 128)
            ++wide;
        if (wide % 2 == 0)
            tail[0] = QLatin1Char(' ');
        return drive + dots + tail;
    }
    return drive + dots + separator + name;
}

QString SystemErrorText(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有访问权限");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case EILSEQ:
    case EINVAL:
        return QStringLiteral("磁盘不接受这个文件名");
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case ENOTDIR:
    case ELOOP:
        return QStringLiteral("路径中有符号链接或不是文件夹的项目");
    case EISDIR:
        return QStringLiteral("目标位置是一个文件夹");
    case EEXIST:
        return QStringLiteral("目标文件已存在");
    case EIO:
        return QStringLiteral("读写磁盘出错");
    case EUCLEAN: // what ext4 and others answer for a damaged structure on the disk
    case EBADMSG:
        return QStringLiteral("磁盘上的文件系统已损坏");
    case EFBIG:
        return QStringLiteral("文件太大，磁盘的文件系统存不下");
    case ENODEV:
    case ENXIO:
    case ESTALE:
    case ENOTCONN:
        return QStringLiteral("磁盘已不可用");
    default:
        // Any error number not listed is shown as its number.
        return QStringLiteral("系统错误 %1").arg(error);
    }
}

QString LogText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Every character from 0x20 up is kept as is, except DEL. DEL and the other control
        // characters without a short form become \x and two upper-case hex digits, e.g. 0x1B
        // becomes "\x1B".
        if (u >= 0x20 && u != 0x7F) {
            out.append(c);
        } else if (u == u'\n') {
            out.append(QLatin1String("\\n"));
        } else if (u == u'\r') {
            out.append(QLatin1String("\\r"));
        } else if (u == u'\t') {
            out.append(QLatin1String("\\t"));
        } else {
            out.append(QLatin1String("\\x") +
                       QStringLiteral("%1").arg(int(u), 2, 16, QLatin1Char('0')).toUpper());
        }
    }
    return out;
}

QString TimeStampedLine(const Clock& clock, const QString& message) {
    return clock.Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("  ") +
           message;
}

} // namespace quorvel
