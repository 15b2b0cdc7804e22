/*
 * Gathers the facts printed above the benchmark's results. It runs git, findmnt, cp and rsync,
 * reads /proc files, asks Qt and SQLite for their versions, and formats each answer as a Markdown
 * list line. Each probe turns failure into an empty or "unknown" value instead of an error, so a
 * missing tool leaves a blank entry and the description still comes out. LoadAverage is exported
 * on its own, so the caller can take a reading when the run starts and pass it back to
 * DescribeMachine, which takes the closing reading itself.
 */
#include "MachineDescription.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QThread>
#include <QtGlobal>

#include <sqlite3.h>

namespace quorvel::bench {

namespace {

// The first line a command prints, empty when it cannot run.
QString FirstLine(const QString& program, const QStringList& arguments) {
    QProcess process;
    // Standard error is merged into the output, so a tool that prints its version there still
    // gives a first line.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Gives up after ten seconds, or at once when the program cannot start, and answers empty.
    if (!process.waitForFinished(10000))
        return QString();
    return QString::fromLocal8Bit(process.readAll()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Answers the text after the first colon of the first line that starts with key, trimmed.
// "MemTotal:   16000000 kB" gives "16000000 kB". On a multi-core machine the first processor's
// "model name" line is the one used.
QString ProcValue(const QString& file, const QString& key) {
    QFile proc(file);
    if (!proc.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray& line : proc.readAll().split('\n'))
        if (line.startsWith(key.toLatin1()))
            return QString::fromLatin1(line.mid(line.indexOf(':') + 1)).trimmed();
    return QString();
}

QString Commit() {
    // The source folder comes from the build definition, not the current directory.
    const QString source = QStringLiteral(QUORVEL_SOURCE_DIR);
    const QString commit =
        FirstLine(QStringLiteral("git"), {QStringLiteral("-C"), source, QStringLiteral("rev-parse"),
                                          QStringLiteral("HEAD")});
    if (commit.isEmpty())
        return QStringLiteral("unknown");
    const QString changes =
        FirstLine(QStringLiteral("git"),
                  {QStringLiteral("-C"), source, QStringLiteral("status"),
                   QStringLiteral("--porcelain"), QStringLiteral("--"), QStringLiteral("src")});
    // git status --porcelain prints a line for each changed or untracked path under src, so any
    // output at all marks the commit as having changes.
    return changes.isEmpty() ? commit : commit + QStringLiteral(" (with changes under src/)");
}

QString SqlCipherVersion() {
    sqlite3* db = nullptr;
    QString version;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA cipher_version", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            version =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    // Closed even when the open failed, because sqlite3_open can still hand back a handle that has
    // to be closed.
    sqlite3_close(db);
    return version + QStringLiteral(" on SQLite ") + QString::fromLatin1(sqlite3_libversion());
}

} // namespace

QString LoadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    // /proc/loadavg holds more space-separated fields; only the first three, the averages, are
    // kept.
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

QStringList DescribeMachine(const QList<QPair<QString, QString>>& folders,
                            const QString& loadAtStart) {
    QStringList lines;
    auto add = [&](const QString& name, const QString& value) {
        lines.append(QStringLiteral("- ") + name + QStringLiteral(": ") + value);
    };
    add(QStringLiteral("date"), QDateTime::currentDateTime().toString(Qt::ISODate));
    add(QStringLiteral("commit"), Commit());
    add(QStringLiteral("processors"),
        QStringLiteral("%1 (nproc), %2")
            .arg(QThread::idealThreadCount())
            .arg(ProcValue(QStringLiteral("/proc/cpuinfo"), QStringLiteral("model name"))));
    add(QStringLiteral("load average (1, 5, 15 min)"),
        QStringLiteral("%1 at the start, %2 at the end").arg(loadAtStart, LoadAverage()));
    add(QStringLiteral("memory"),
        ProcValue(QStringLiteral("/proc/meminfo"), QStringLiteral("MemTotal")));
    add(QStringLiteral("system"),
        QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion());
    // For each pair, first is the label shown and second is the path findmnt looks up.
    for (const auto& folder : folders)
        add(QStringLiteral("filesystem of ") + folder.first,
            FirstLine(QStringLiteral("findmnt"), {QStringLiteral("-n"), QStringLiteral("-o"),
                                                  QStringLiteral("SOURCE,FSTYPE,SIZE,OPTIONS"),
                                                  QStringLiteral("--target"), folder.second}));
    add(QStringLiteral("cp"), FirstLine(QStringLiteral("cp"), {QStringLiteral("--version")}));
    add(QStringLiteral("rsync"), FirstLine(QStringLiteral("rsync"), {QStringLiteral("--version")}));
    add(QStringLiteral("Qt"), QString::fromLatin1(qVersion()));
    add(QStringLiteral("SQLCipher"), SqlCipherVersion());
#ifdef NDEBUG
    add(QStringLiteral("build"), QStringLiteral("optimised (NDEBUG)"));
#else
    add(QStringLiteral("build"), QStringLiteral("debug"));
#endif
    return lines;
}

} // namespace quorvel::bench
