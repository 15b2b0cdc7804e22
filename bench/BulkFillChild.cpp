/*
 * Fills the catalogue of a program folder with made-up recorded files for the benchmark. It sets
 * the program folder from arguments.home and takes the target disk's serial and target folder from
 * that folder's settings. It then spreads arguments.rows files over the tasks, and all of them go
 * through one BulkRecorder transaction that is committed once at the end. The timed span covers
 * generating and recording the rows but not loading the settings, and its seconds and the row
 * count go to the child result.
 */
#include "BulkFillChild.h"

#include "BenchArguments.h"
#include "BulkRecorder.h"
#include "ChildResult.h"
#include "catalogue/CatalogueStore.h"
#include "config/SettingsStore.h"
#include "engine/TextForms.h"
#include "platform/ProgramFolder.h"

#include <QElapsedTimer>

#include <cmath>
#include <random>

namespace quorvel::bench {

QDateTime BulkTaskStart(int task) {
    // Task 0 starts on 2 January 2023 at 20:00 and task 3 starts 21 days later, so every bulk task
    // comes a week after the one before it.
    return QDateTime(QDate(2023, 1, 2).addDays(7 * task), QTime(20, 0, 0));
}

int RunBulkFillChild(const BenchArguments& arguments, ChildResult& result) {
    SetProgramFolder(arguments.home);
    RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
    BackupProperties properties;
    LoadSettings(properties);
    const QString vol = SerialText(quint32(properties.DestinationSerialNumber));
    // qMax keeps the division and modulo below from dividing by zero when tasks is 0 or negative.
    const int tasks = qMax(1, arguments.tasks);

    QElapsedTimer clock;
    clock.start();
    // The fixed seed makes every fill draw the same sizes and write times, so runs can be
    // compared.
    std::mt19937_64 random(20240601);
    BulkRecorder recorder(CatalogueFilePath());
    qint64 written = 0;
    for (int task = 0; task < tasks; ++task) {
        // Each task from a source folder of its own.
        const QDateTime start = BulkTaskStart(task);
        const QString source =
            QStringLiteral("/home/benchuser/资料/卷%1").arg(task, 2, 10, QLatin1Char('0'));
        recorder.BeginTask(start, vol, {source, properties.asDestinationDirectory});
        // Rows are split evenly and the remainder goes to the first tasks: 10 rows over 3 tasks
        // gives 4, 3 and 3 files.
        const qint64 files = arguments.rows / tasks + (task < arguments.rows % tasks ? 1 : 0);
        for (qint64 i = 0; i < files; ++i) {
            // Each 100 files share a folder; file 1234567 lands in folder 12345, written as
            // 组01/项目2345.
            const qint64 folder = i / 100;
            // One name in ten (i % 10 == 7) is a non-ASCII photo name, so the catalogue holds
            // mixed scripts.
            const QString name = i % 10 == 7
                                     ? QStringLiteral("照片%1.jpg").arg(i, 6, 10, QLatin1Char('0'))
                                     : QStringLiteral("file%1.dat").arg(i, 6, 10, QLatin1Char('0'));
            const QString path = source +
                                 QStringLiteral("/组%1/项目%2/")
                                     .arg(folder / 100, 2, 10, QLatin1Char('0'))
                                     .arg(folder % 100, 4, 10, QLatin1Char('0')) +
                                 name;
            // Sizes log-uniform from 1 KiB to 8 MiB, times within four years.
            const double unit = double(random() >> 11) * 0x1.0p-53;
            // unit lies in [0, 1) from the top 53 bits. exp(log 1024 + unit·log 8192) runs from
            // 1024 bytes toward 1024·8192 bytes (8 MiB), and unit = 0.5 gives about 92682 bytes.
            const qint64 size = qint64(std::exp(std::log(1024.0) + unit * std::log(8192.0)));
            const QDateTime writeTime =
                QDateTime(QDate(2019, 1, 1), QTime(0, 0)).addSecs(qint64(random() % 126230400));
            recorder.Add(path, size, writeTime);
            ++written;
        }
    }
    recorder.Commit();
    // nsecsElapsed is turned into seconds as a double.
    result.Set(QStringLiteral("seconds"), double(clock.nsecsElapsed()) / 1e9);
    result.Set(QStringLiteral("rows"), written);
    return 0;
}

} // namespace quorvel::bench
