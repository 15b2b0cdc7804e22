#include "cli/CommandLine.h"
#include "platform/ChineseTranslation.h"
#include "platform/ConsoleStreams.h"
#include "platform/PathCodec.h"
#include "platform/SystemTimeZone.h"

#include <QCoreApplication>
#include <QStringList>

// quorvel-cli: the desktop program's backup, restore, disk list and checks
// from a shell, with no window system.
int main(int argc, char** argv) {
    quorvel::PinSystemTimeZone();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    quorvel::InstallChineseTranslation(app);
    // A reader that went away (quorvel-cli … | head) ends the command with
    // "写入失败", not with SIGPIPE.
    quorvel::IgnoreBrokenPipe();
    // Paths typed as arguments keep their bytes, like every other path.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(quorvel::DecodePath(QByteArray(argv[i])));
    return int(quorvel::RunCommandLine(arguments));
}
