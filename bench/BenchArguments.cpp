/*
 * Turns the process's command line into a BenchArguments value, which holds either the benchmark's
 * own options or a child process's role and inputs, and supplies the usage text. Parsing stops at
 * the first option that sets an error. The checks on set names and rounds run after the loop and
 * can still set it. Callers read error before using anything else.
 */
#include "BenchArguments.h"

namespace quorvel::bench {

namespace {

// Maps a --child value to its role. An unknown name sets *ok to false and returns Benchmark, which
// ParseArguments turns into an error.
Role RoleNamed(const QString& name, bool* ok) {
    *ok = true;
    if (name == QLatin1String("headless"))
        return Role::HeadlessRun;
    if (name == QLatin1String("window"))
        return Role::WindowRun;
    if (name == QLatin1String("catalogue"))
        return Role::CatalogueOp;
    if (name == QLatin1String("bulk"))
        return Role::BulkFill;
    *ok = false;
    return Role::Benchmark;
}

} // namespace

// Index 0 is skipped as the program name. Each option is matched in turn, and an unknown option or
// a bad value records an error and ends the loop.
BenchArguments ParseArguments(const QStringList& arguments) {
    BenchArguments parsed;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& option = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        // Consumes the next argument by moving i forward, so the loop's own ++i lands on the
        // option after it. For "--rounds 5 --smoke", i goes from --rounds to 5 and then to
        // --smoke. With no next argument it sets the error and returns an empty string.
        auto value = [&]() -> QString {
            if (!hasValue) {
                parsed.error = option + QStringLiteral(" needs a value");
                return QString();
            }
            return arguments.at(++i);
        };
        // A missing value keeps its "needs a value" error instead of a second message about the
        // empty text.
        auto number = [&]() -> qint64 {
            bool ok = false;
            const QString text = value();
            const qint64 n = text.toLongLong(&ok);
            if (!ok && parsed.error.isEmpty())
                parsed.error = option + QStringLiteral(" needs a number, not ") + text;
            return n;
        };
        if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            parsed.help = true;
        } else if (option == QLatin1String("--smoke")) {
            parsed.smoke = true;
        } else if (option == QLatin1String("--rounds")) {
            parsed.rounds = int(number());
        } else if (option == QLatin1String("--results")) {
            parsed.resultsFile = value();
        } else if (option == QLatin1String("--sets")) {
            // Empty items are dropped, so "D1,,scale" gives two names.
            parsed.sets = value().split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (option == QLatin1String("--scale-files")) {
            parsed.scaleFiles = number();
        } else if (option == QLatin1String("--child")) {
            bool ok = false;
            const QString name = value();
            parsed.role = RoleNamed(name, &ok);
            if (!ok)
                parsed.error = QStringLiteral("unknown child role ") + name;
        } else if (option == QLatin1String("--home")) {
            parsed.home = value();
        } else if (option == QLatin1String("--source")) {
            parsed.source = value();
        } else if (option == QLatin1String("--target")) {
            parsed.target = value();
        } else if (option == QLatin1String("--result")) {
            parsed.resultFile = value();
        } else if (option == QLatin1String("--op")) {
            parsed.op = value();
        } else if (option == QLatin1String("--start")) {
            parsed.start = number();
        } else if (option == QLatin1String("--rows")) {
            parsed.rows = number();
        } else if (option == QLatin1String("--tasks")) {
            parsed.tasks = int(number());
        } else {
            parsed.error = QStringLiteral("unknown option ") + option;
        }
        if (!parsed.error.isEmpty())
            break;
    }
    // Each name must be D1, D2 or scale. This check runs after the loop, so an unknown name
    // replaces any earlier error.
    for (const QString& set : parsed.sets)
        if (set != QLatin1String("D1") && set != QLatin1String("D2") &&
            set != QLatin1String("scale"))
            parsed.error = QStringLiteral("unknown data set ") + set;
    // Zero stays allowed: it means the runner picks the mode's own round count.
    if (parsed.rounds < 0)
        parsed.error = QStringLiteral("--rounds must be 1 or more");
    return parsed;
}

QString UsageText() {
    return QStringLiteral(
        "usage: bench_backup [--smoke] [--rounds N] [--sets D1,D2,scale] [--scale-files N]\n"
        "                    [--results FILE]\n"
        "Times the program's backups (first, no change, daily; headless and from the main\n"
        "window), restores and checks against cp -a, rsync -a, their flushed runs and cat on\n"
        "a loop-mounted ext4 volume, and the catalogue at scale. The read checks start from a\n"
        "dropped page cache. Prints a Markdown table; --results also writes it with the\n"
        "date, commit and machine. Needs root (loop volume); exits 77 without.\n"
        "  --smoke        tiny data sets, one round: checks that everything still works\n"
        "  --rounds N     repeat every measurement N times (default 3, smoke 1)\n"
        "  --sets LIST    only these parts (default all)\n"
        "  --scale-files  recorded files of the large catalogue (default 1000000)\n");
}

} // namespace quorvel::bench
