// Times a first and a second (unchanged) backup of a generated tree against
// `cp -a` of the same tree. Usage: bench_backup [files] [target-folder]
// The target folder must lie on a volume with a serial (run as root for
// block devices without udev).
#include "RecordingNotifier.h"
#include "RecordingProgressView.h"
#include "ScriptedPrompts.h"
#include "catalogue/CatalogueStore.h"
#include "config/SettingsStore.h"
#include "engine/BackupRun.h"
#include "engine/WorkLog.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "platform/Volumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

using namespace quorvel;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The default is 20000 files. An argument that is not a number converts to 0, which builds an
    // empty tree.
    const int files = argc > 1 ? QString(argv[1]).toInt() : 20000;
    QTemporaryDir work;
    const QString target = argc > 2 ? QString(argv[2]) : work.filePath("target/");
    QDir().mkpath(target);
    SetProgramFolder(work.filePath("program"));
    QDir().mkpath(work.filePath("program"));
    // The catalogue must be registered and prepared before the first backup can record into it.
    RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
    PrepareCatalogue();

    const QString source = work.filePath("source");
    // Each run of 100 files shares one folder, so the folder is made only at each multiple of 100.
    // For example, i=1234 goes into d1/e2, which was made at i=1200. That file holds 512+1234=1746
    // bytes of the letter 'a'+12, which is 'm'.
    for (int i = 0; i < files; ++i) {
        const QString folder = source + QStringLiteral("/d%1/e%2").arg(i / 1000).arg(i / 100 % 10);
        if (i % 100 == 0)
            QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/f%1.txt").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(512 + i % 4096, char('a' + i % 26)));
    }

    BackupProperties properties = DefaultBackupProperties();
    properties.asSourceDirectory = ">" + source + "|";
    // The destination always ends with one slash, whether or not the argument had one.
    properties.asDestinationDirectory = target.endsWith('/') ? target : target + '/';
    properties.DestinationSerialNumber = qint32(VolumeSerialOfPath(target));
    properties.strategy.isWaitNext = 1;
    SaveSettings(properties);
    test::RecordingProgressView view;
    test::RecordingNotifier notifier;
    test::ScriptedPrompts prompts;
    SystemClock clock;
    BackupEnvironment environment{properties, view,    notifier, prompts,    SystemVolumes(),
                                  clock,      nullptr, {},       [](int) {}, {}};
    bool stop = false;
    QTextStream out(stdout);

    QElapsedTimer timer;
    timer.start();
    RunBackupTask(environment, {nullptr, &stop}, QDateTime::currentDateTime());
    const qint64 first = timer.restart();
    // The second run starts one second later so its task time differs from the first. The tree is
    // untouched, so it times a backup with nothing changed.
    RunBackupTask(environment, {nullptr, &stop}, QDateTime::currentDateTime().addSecs(1));
    const qint64 second = timer.restart();
    // This reference copy lands in the temporary work folder, and the timer has counted since the
    // second backup ended.
    QProcess::execute("cp", {"-a", source, work.filePath("cp-copy")});
    const qint64 cp = timer.elapsed();
    out << "files " << files << "\nfirst backup ms " << first << "\nunchanged backup ms " << second
        << "\ncp -a ms " << cp << "\n"
        << (notifier.shown.isEmpty() ? QString() : notifier.shown.first().first()) << "\n";
    return 0;
}
