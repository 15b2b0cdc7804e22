/*
 * Passes a child's measured values to its parent as UTF-8 key=value lines. Write replaces newlines
 * inside values with spaces, so each value stays on one line. Read splits each line at its first
 * '=', so values may themselves contain '='.
 */
#include "ChildResult.h"

#include <QFile>

namespace quorvel::bench {

// This answers false when the file cannot be opened or the write comes up short.
bool ChildResult::Write(const QString& path) const {
    QByteArray text;
    for (auto it = values_.cbegin(); it != values_.cend(); ++it) {
        QString value = it.value();
        value.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text += it.key().toUtf8() + '=' + value.toUtf8() + '\n';
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A missing or unreadable file gives an empty result. Lines with no '=' or beginning with '=' are
// skipped.
ChildResult ChildResult::Read(const QString& path) {
    ChildResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0)
            result.values_.insert(QString::fromUtf8(line.left(equals)),
                                  QString::fromUtf8(line.mid(equals + 1)));
    }
    return result;
}

} // namespace quorvel::bench
