#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel {

// One source folder of the backup set: stored as chosen, without a trailing
// separator ("/" stays "/").
struct SourceEntry {
    QString path;
    bool enabled = true;
    friend bool operator==(const SourceEntry&, const SourceEntry&) = default;
};

// ">" or "<", the path and "|" per entry, in order: >/data|</docs|
QList<SourceEntry> ParseSourceList(const QString& text);

// Whether a folder survives the stored form: a "|" in its path would end the
// entry early and read back as another folder.
bool IsStorableSourcePath(const QString& path);

struct FormattedSourceList {
    QString text;
    int enabledCount = 0;
};
FormattedSourceList FormatSourceList(const QList<SourceEntry>& entries);

// 0 fine, 1 a source (enabled or not) occurs in the target text, 2 two
// sources contain each other (or one is listed twice). Exact, case-sensitive
// text comparisons, as stored.
int CheckBackupSet(const QStringList& sources, const QString& target);

} // namespace quorvel
