/*
 * Collects benchmark outcomes and renders them as Markdown. Callers add sections, then measurement
 * rows into the latest section, along with phase timings, catalogue sizes and pass/fail checks.
 * Markdown() writes one table per section, then the phase and size tables when they have rows,
 * then a summary of the checks. Missing values print as a dash or an empty cell. Every target is
 * judged against a row's fastest round.
 */
#include "ResultsReport.h"

#include <QLocale>

#include <algorithm>

namespace quorvel::bench {

namespace {

QString Grouped(qint64 value) {
    // The English locale groups thousands with commas: 1234567 gives "1,234,567".
    return QLocale(QLocale::English).toString(value);
}

QString RatioText(double ratio) {
    return QString::number(ratio, 'f', 2) + QStringLiteral("×");
}

QString Verdict(bool met) {
    return met ? QStringLiteral("met") : QStringLiteral("**not met**");
}

QString Cell(QString text) {
    // Escapes '|' so the text cannot split a table cell.
    return text.replace(QLatin1Char('|'), QStringLiteral("\\|"));
}

} // namespace

double Measurement::Best() const {
    // The fastest round, or -1 with no rounds; the printing code treats a negative value as none.
    return seconds.isEmpty() ? -1 : *std::min_element(seconds.begin(), seconds.end());
}

void Measurement::CompareWith(const Measurement& other, const QString& shownName) {
    // An empty shownName falls back to the other row's name.
    baseline = shownName.isEmpty() ? other.name : shownName;
    // Takes the other row's best as it is now; rounds added to it later do not change this row.
    baselineSeconds = other.Best();
}

QString SecondsText(double seconds) {
    if (seconds < 0)
        return QStringLiteral("—");
    // Three decimals under 10 s and two from 10 on: 3.14159 gives "3.142", and 12.5 gives "12.50".
    return QString::number(seconds, 'f', seconds < 10 ? 3 : 2);
}

QString MegabytesText(qint64 kilobytes) {
    if (kilobytes <= 0)
        return QStringLiteral("—");
    // A kilobyte here is 1024 bytes and a megabyte 10^6 bytes, so 100000 KB prints as "102.4 MB".
    return QString::number(double(kilobytes) * 1024 / 1e6, 'f', 1) + QStringLiteral(" MB");
}

void ResultsReport::AddSection(const QString& title, const QString& description) {
    sections_.append({title, description, {}});
}

void ResultsReport::Add(const Measurement& measurement) {
    // A row added before any section starts an untitled one instead of being lost.
    if (sections_.isEmpty())
        AddSection(QString());
    sections_.last().rows.append(measurement);
}

void ResultsReport::AddPhases(const PhaseTimes& phases) {
    phases_.append(phases);
}

void ResultsReport::AddCatalogueSize(const CatalogueSize& size) {
    sizes_.append(size);
}

void ResultsReport::Check(bool ok, const QString& what) {
    ++checks_;
    if (!ok)
        failures_.append(what);
}

QString ResultsReport::Markdown() const {
    QStringList out;
    for (const Section& section : sections_) {
        out << QStringLiteral("### ") + section.title << QString();
        if (!section.description.isEmpty())
            out << section.description << QString();
        out << QStringLiteral(
                   "| measurement | seconds | rounds | compared with | ratio | target | files/s | "
                   "peak RSS |")
            << QStringLiteral("|---|--:|---|---|--:|---|--:|--:|");
        for (const Measurement& row : section.rows) {
            const double best = row.Best();
            QStringList rounds;
            for (double s : row.seconds)
                rounds.append(SecondsText(s));
            QString compared, ratio;
            // A comparison needs a named baseline with a positive time. The ratio is best divided
            // by the baseline, so 2.0 s against 1.0 s prints "2.00×".
            if (!row.baseline.isEmpty() && row.baselineSeconds > 0) {
                compared = row.baseline + QStringLiteral(" (") + SecondsText(row.baselineSeconds) +
                           QStringLiteral(" s)");
                if (best >= 0)
                    ratio = RatioText(best / row.baselineSeconds);
            }
            QStringList targets;
            // Each target is checked only when it is set above zero and the numbers it needs
            // exist; several targets join with "; ".
            if (row.targetRatio > 0 && best >= 0 && row.baselineSeconds > 0)
                targets.append(QStringLiteral("≤ ") + RatioText(row.targetRatio) +
                               QStringLiteral(": ") +
                               Verdict(best / row.baselineSeconds <= row.targetRatio));
            if (row.targetSeconds > 0 && best >= 0)
                targets.append(QStringLiteral("≤ ") + QString::number(row.targetSeconds) +
                               QStringLiteral(" s: ") + Verdict(best <= row.targetSeconds));
            if (row.targetRssMb > 0 && row.peakRssKb > 0)
                targets.append(QStringLiteral("RSS ≤ ") + QString::number(row.targetRssMb) +
                               QStringLiteral(" MB: ") +
                               Verdict(double(row.peakRssKb) * 1024 / 1e6 <= row.targetRssMb));
            // Files per second from the fastest round: 10000 items in 2.5 s gives "4,000".
            const QString rate =
                row.items > 0 && best > 0 ? Grouped(qint64(double(row.items) / best)) : QString();
            QString seconds = best >= 0 ? SecondsText(best) : QStringLiteral("—");
            // A row's note follows its time in the same cell, and Cell escapes both together.
            if (!row.note.isEmpty())
                seconds += QStringLiteral(" ") + row.note;
            out << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |")
                       .arg(Cell(row.name), Cell(seconds), rounds.join(QStringLiteral(", ")),
                            Cell(compared), ratio, targets.join(QStringLiteral("; ")), rate,
                            MegabytesText(row.peakRssKb));
        }
        out << QString();
    }
    if (!phases_.isEmpty()) {
        out << QStringLiteral("### Where the program's headless runs spend their time (seconds)")
            << QString()
            << QStringLiteral("From the fastest round. *start*: catalogue opened, target disk "
                              "checked and registered; *walk*: the walk with its copies, flushes "
                              "and records; *end*: compaction, catalogue copy to the target and "
                              "summary; *waits*: fixed pauses within the whole task (the "
                              "retries' waits).")
            << QString()
            << QStringLiteral("| run | start | count | load | walk | statistics | end | waits | "
                              "total |")
            << QStringLiteral("|---|--:|--:|--:|--:|--:|--:|--:|--:|");
        // One row per added PhaseTimes, in the order added; a phase stored as -1 prints as a dash.
        for (const PhaseTimes& p : phases_)
            out << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 |")
                       .arg(Cell(p.run), SecondsText(p.start), SecondsText(p.count),
                            SecondsText(p.load), SecondsText(p.walk), SecondsText(p.statistics),
                            SecondsText(p.end), SecondsText(p.waits), SecondsText(p.total));
        out << QString();
    }
    if (!sizes_.isEmpty()) {
        out << QStringLiteral("### Catalogue size on disk (after the last run's compaction)")
            << QString()
            << QStringLiteral("| catalogue | recorded files | bytes | bytes per file | target |")
            << QStringLiteral("|---|--:|--:|--:|---|");
        for (const CatalogueSize& size : sizes_) {
            // With no recorded files, bytes per file is 0, so any target above zero counts as met.
            const double perFile = size.files > 0 ? double(size.bytes) / double(size.files) : 0;
            const QString target =
                size.targetBytesPerFile > 0
                    ? QStringLiteral("≤ ") + QString::number(size.targetBytesPerFile) +
                          QStringLiteral(": ") + Verdict(perFile <= size.targetBytesPerFile)
                    : QString();
            out << QStringLiteral("| %1 | %2 | %3 | %4 | %5 |")
                       .arg(Cell(size.name), Grouped(size.files), Grouped(size.bytes),
                            QString::number(perFile, 'f', 1), target);
        }
        out << QString();
    }
    out << QStringLiteral("### Checks") << QString();
    // checks_ counts every Check call, and failures_ keeps the text of each failed one.
    if (failures_.isEmpty())
        out << QStringLiteral("All %1 checks of the measured runs passed.").arg(checks_);
    else {
        out << QStringLiteral("%1 of %2 checks failed:").arg(failures_.size()).arg(checks_);
        for (const QString& failure : failures_)
            out << QStringLiteral("- ") + failure;
    }
    out << QString();
    return out.join(QLatin1Char('\n'));
}

} // namespace quorvel::bench
