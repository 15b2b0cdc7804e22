// The benchmark of the program's backups and catalogue; see UsageText() and
// the README. Without --child it is the benchmark; with it, one of the
// measuring child processes the benchmark starts.
#include "BenchArguments.h"
#include "BenchRunner.h"
#include "BulkFillChild.h"
#include "CatalogueOpChild.h"
#include "ChildResult.h"
#include "ProgramRunChild.h"
#include "WindowRunChild.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>

#include <exception>
#include <memory>

using namespace quorvel::bench;

namespace {

// Every argument, including the program name, is decoded with the local 8-bit encoding.
QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// The code starts at 2, so a role with no child to run gives 2. The result file is written only
// after a child succeeds, and a failed write turns that success into 2.
int RunChild(const BenchArguments& arguments) {
    ChildResult result;
    int code = 2;
    switch (arguments.role) {
    case Role::HeadlessRun:
        code = RunHeadlessChild(arguments, result);
        break;
    case Role::WindowRun:
        code = RunWindowChild(arguments, result);
        break;
    case Role::CatalogueOp:
        code = RunCatalogueOpChild(arguments, result);
        break;
    case Role::BulkFill:
        code = RunBulkFillChild(arguments, result);
        break;
    case Role::Benchmark:
        break;
    }
    if (code == 0 && !result.Write(arguments.resultFile))
        code = 2;
    return code;
}

} // namespace

int main(int argc, char** argv) {
    const BenchArguments arguments = ParseArguments(ArgumentsOf(argc, argv));
    QTextStream err(stderr);
    // Help prints just the usage and exits with 0. An argument error prints the message with the
    // program's prefix, then the usage, and exits with 2.
    if (!arguments.error.isEmpty() || arguments.help) {
        err << (arguments.help
                    ? QString()
                    : QStringLiteral("bench_backup: ") + arguments.error + QLatin1Char('\n'))
            << UsageText();
        return arguments.help ? 0 : 2;
    }
    try {
        // Only the window run and the restore tree need widgets; they are
        // given the offscreen platform.
        std::unique_ptr<QCoreApplication> application;
        // Only these roles build a QApplication. The offscreen platform is set only when
        // QT_QPA_PLATFORM is empty, so a caller's choice wins, and it must be set before the
        // application is constructed.
        if (arguments.role == Role::WindowRun ||
            (arguments.role == Role::CatalogueOp &&
             arguments.op == CatalogueOpName(CatalogueOp::TreeFill))) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            application = std::make_unique<QApplication>(argc, argv);
        } else {
            application = std::make_unique<QCoreApplication>(argc, argv);
        }
        // Child roles return here and never reach the runner. The runner is given this
        // executable's own path.
        if (arguments.role != Role::Benchmark)
            return RunChild(arguments);
        BenchRunner runner(arguments, QCoreApplication::applicationFilePath());
        return runner.Run();
    } catch (const std::exception& error) {
        err << "bench_backup: " << QString::fromUtf8(error.what()) << "\n";
        return 2;
    }
}
