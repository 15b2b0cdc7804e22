// The stored source list: what parses formats and parses again to the same
// list; a list of storable folders survives formatting and parsing; and the
// backup-set check never passes a set where one source is a prefix of
// another or lies in the target.
#include "FuzzInput.h"

#include "config/SourceList.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    const QString text = QString::fromUtf8(input.All());

    const QList<SourceEntry> parsed = ParseSourceList(text);
    const FormattedSourceList formatted = FormatSourceList(parsed);
    FUZZ_CHECK(ParseSourceList(formatted.text) == parsed);
    FUZZ_CHECK(formatted.enabledCount ==
               std::count_if(parsed.begin(), parsed.end(),
                             [](const SourceEntry& e) { return e.enabled; }));

    // The same input read as one entry per line, the first character of a
    // line choosing enabled or not.
    QList<SourceEntry> entries;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        const SourceEntry entry{line.mid(1), line.at(0).unicode() % 2 == 0};
        if (IsStorableSourcePath(entry.path))
            entries.append(entry);
    }
    FUZZ_CHECK(ParseSourceList(FormatSourceList(entries).text) == entries);

    QStringList sources;
    for (const SourceEntry& entry : entries)
        sources.append(entry.path);
    const QString target = sources.isEmpty() ? QString() : sources.takeLast();
    if (CheckBackupSet(sources, target) == 0) {
        for (qsizetype i = 0; i < sources.size(); ++i) {
            FUZZ_CHECK(!target.contains(sources[i]));
            for (qsizetype j = 0; j < sources.size(); ++j)
                FUZZ_CHECK(i == j || !sources[j].startsWith(sources[i]));
        }
    }
    return 0;
}
