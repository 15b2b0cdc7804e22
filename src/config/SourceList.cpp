/*
 * Converts the stored source-folder list between its text form and entries, and checks a backup
 * set for overlapping folders. ParseSourceList reads back what FormatSourceList writes for every
 * path that IsStorableSourcePath accepts.
 */
#include "config/SourceList.h"

#include <algorithm>

namespace quorvel {

QList<SourceEntry> ParseSourceList(const QString& text) {
    QList<SourceEntry> entries;
    QString rest = text;
    while (!rest.isEmpty()) {
        // Parsing stops at the first entry not opened by "<" or ">" and keeps the entries before
        // it. For example, ">/a|</b|" gives /a enabled and /b disabled, and the last "|" leaves
        // rest empty.
        const QChar marker = rest.at(0);
        if (marker != QLatin1Char('<') && marker != QLatin1Char('>'))
            break;
        const qsizetype bar = rest.indexOf(QLatin1Char('|'));
        SourceEntry entry;
        entry.enabled = marker == QLatin1Char('>');
        if (bar >= 0) {
            entry.path = rest.mid(1, bar - 1);
            rest = rest.mid(bar + 1);
        } else {
            entry.path = rest.mid(1);
            rest.clear();
        }
        entries.append(entry);
    }
    return entries;
}

bool IsStorableSourcePath(const QString& path) {
    return !path.contains(QLatin1Char('|'));
}

FormattedSourceList FormatSourceList(const QList<SourceEntry>& entries) {
    FormattedSourceList result;
    for (const SourceEntry& entry : entries) {
        result.text +=
            (entry.enabled ? QLatin1Char('>') : QLatin1Char('<')) + entry.path + QLatin1Char('|');
        if (entry.enabled)
            ++result.enabledCount;
    }
    return result;
}

// A result of 1 is returned before 2 is tried. Containment is plain substring search, not a path
// test: "/data" is found in "/database".
int CheckBackupSet(const QStringList& sources, const QString& target) {
    for (const QString& source : sources)
        if (target.contains(source))
            return 1;
    QStringList sorted = sources;
    // By UTF-16 code units; a prefix sorts before the longer text.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    // Only neighbours are compared, because a text sorts directly before the texts that start with
    // it and a duplicate lands next to its twin. For example, "/d" and "/d/e" become adjacent.
    for (qsizetype i = 0; i + 1 < sorted.size(); ++i)
        if (sorted[i + 1].contains(sorted[i]))
            return 2;
    return 0;
}

} // namespace quorvel
