#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace quorvel::bench {

// One measured thing, over every round.
struct Measurement {
    Measurement() = default;
    explicit Measurement(const QString& shownName) : name(shownName) {}

    QString name;
    QList<double> seconds; // one per round that succeeded
    qint64 peakRssKb = 0;  // the largest of the rounds
    qint64 items = 0;      // files (or rows) per round, for the rate; 0: none
    // What it is compared with: a name and that measurement's best time.
    QString baseline;
    double baselineSeconds = 0;
    // Targets; 0 where there is none.
    double targetRatio = 0;
    double targetSeconds = 0;
    double targetRssMb = 0;
    QString note;

    void Add(double roundSeconds, qint64 roundPeakRssKb) {
        seconds.append(roundSeconds);
        peakRssKb = qMax(peakRssKb, roundPeakRssKb);
    }
    double Best() const; // the fastest round, -1 without any
    void CompareWith(const Measurement& other, const QString& name = QString());
};

// The phases of one headless run (seconds), from the round with the best total.
struct PhaseTimes {
    QString run;
    double start = 0; // catalogue opened, target checked, disk registered
    double count = 0;
    double load = 0;
    double walk = 0; // walk, copies, retries and recording
    double statistics = 0;
    double end = 0;   // compaction, catalogue copy, waits and summary
    double waits = 0; // fixed pauses within the task
    double total = 0;
};

// A catalogue's size on disk per recorded file.
struct CatalogueSize {
    QString name;
    qint64 files = 0;
    qint64 bytes = 0;
    double targetBytesPerFile = 0;
};

// The tables of a benchmark run, in Markdown.
class ResultsReport {
public:
    // A new table of measurements under a heading.
    void AddSection(const QString& title, const QString& description = QString());
    void Add(const Measurement& measurement);
    void AddPhases(const PhaseTimes& phases);
    void AddCatalogueSize(const CatalogueSize& size);

    // A check that the measured runs did what they should; failures are listed.
    void Check(bool ok, const QString& what);
    QStringList Failures() const { return failures_; }
    int Checks() const { return checks_; }

    QString Markdown() const;

private:
    struct Section {
        QString title;
        QString description;
        QList<Measurement> rows;
    };
    QList<Section> sections_;
    QList<PhaseTimes> phases_;
    QList<CatalogueSize> sizes_;
    QStringList failures_;
    int checks_ = 0;
};

QString SecondsText(double seconds);
QString MegabytesText(qint64 kilobytes);

} // namespace quorvel::bench
