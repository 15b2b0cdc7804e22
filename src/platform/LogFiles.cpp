#include "platform/LogFiles.h"

#include "platform/FileOps.h"
#include "platform/PathCodec.h"
#include "platform/ProgramFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

bool IsUtf8(const QByteArray& codeset) {
    const QByteArray c = codeset.toUpper();
    // The C/POSIX locale reports ASCII; like Qt we take UTF-8 there, so that
    // Chinese entries are not lost on a desktop session without a locale.
    return c.isEmpty() || c == "UTF-8" || c == "UTF8" || c == "ANSI_X3.4-1968" || c == "US-ASCII" ||
           c == "ASCII";
}

QByteArray Convert(const QByteArray& text, const char* from, const char* to) {
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text;
    QByteArray out;
    out.reserve(text.size() * 2);
    char* in = const_cast<char*>(text.constData());
    size_t inLeft = size_t(text.size());
    char buffer[1024];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, int(sizeof buffer - outLeft));
        if (rc == size_t(-1)) {
            if (errno == E2BIG)
                continue;
            // A character the locale cannot represent (or a raw byte of an
            // odd file name) is written as '?'; skip the rest of its sequence.
            out.append('?');
            ++in;
            --inLeft;
            while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
                ++in;
                --inLeft;
            }
        }
    }
    ::iconv_close(cd);
    return out;
}

} // namespace

QByteArray LocaleCodeset() {
    locale_t user = ::newlocale(LC_CTYPE_MASK, "", locale_t(nullptr));
    if (user == locale_t(nullptr))
        return QByteArrayLiteral("UTF-8");
    const QByteArray codeset(::nl_langinfo_l(CODESET, user));
    ::freelocale(user);
    return codeset;
}

QByteArray EncodeLogEntry(const QString& text, const QByteArray& codeset) {
    QString entry = text + QLatin1Char('\n');
    entry.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return EncodeLocaleText(entry, codeset);
}

QByteArray EncodeLocaleText(const QString& text, const QByteArray& codeset) {
    const QByteArray utf8 = EncodePath(text);
    return IsUtf8(codeset) ? utf8 : Convert(utf8, "UTF-8", codeset.constData());
}

QStringList DecodeLogLines(const QByteArray& bytes, const QByteArray& codeset) {
    const QString text =
        DecodePath(IsUtf8(codeset) ? bytes : Convert(bytes, codeset.constData(), "UTF-8"));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // The last entry's line end leaves an empty piece behind it.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList ReadWorkLogLines() {
    const QString path = ProgramFolder() + QLatin1String(kWorkLogName);
    const qint64 size = FileSize64(path);
    if (size <= 0)
        return {};
    const Result<QByteArray> bytes = ReadFileStart(path, qsizetype(size));
    if (!bytes)
        return {};
    return DecodeLogLines(*bytes, LocaleCodeset());
}

void AppendLogEntry(const QString& path, const QString& text) {
    static const QByteArray codeset = LocaleCodeset();
    const QByteArray entry = EncodeLogEntry(text, codeset);
    const int fd =
        ::open(EncodePath(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // The logs name the same files as the catalogue, which only its owner
    // may read; a log made readable by an older version is closed too.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
    // On a full disk or similar the rest of this entry is lost.
    (void)WriteAll(fd, entry.constData(), entry.size());
    ::close(fd);
}

void WriteWorkLogFile(const QString& text) {
    AppendLogEntry(ProgramFolder() + QLatin1String(kWorkLogName), text);
}

void WriteDebugLog(const QString& text) {
    AppendLogEntry(ProgramFolder() + QLatin1String(kDebugLogName), text);
}

} // namespace quorvel
