// A backup killed at random moments: after every kill the catalogue is whole
// and every copy it records is on the disk as recorded, and the disk holds a
// sound catalogue copy of this catalogue (the old one or the complete new
// one; every other round is killed near the end of a run, around the
// catalogue's check and its copy); the next run then completes the mirror
// and leaves no temporary file behind.
//
// The test starts itself as the child that runs the backup. The number of
// kills is QUORVEL_CRASH_ROUNDS (20 by default; run more before a release).
#include "BackupBench.h"
#include "CatalogueFixture.h"
#include "TestVolumes.h"
#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueCheck.h"
#include "catalogue/CatalogueStore.h"
#include "config/SettingsStore.h"
#include "engine/TextForms.h"
#include "platform/ContentDigest.h"
#include "platform/CopyFileAt.h"
#include "platform/PathCodec.h"
#include "platform/ProgramFolder.h"
#include "platform/Volumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/stat.h>

using namespace quorvel;
using test::TestVolume;

namespace {

constexpr char kChildVariable[] = "QUORVEL_CRASH_CHILD";
constexpr char kStartVariable[] = "QUORVEL_CRASH_START";

// The child: one whole backup with the stored settings, as the window runs it.
int RunChild(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
    BackupProperties properties;
    LoadSettings(properties);
    test::RecordingProgressView view;
    test::RecordingNotifier notifier;
    test::ScriptedPrompts prompts;
    SystemClock clock;
    BackupEnvironment environment{{view, prompts, SystemVolumes(), nullptr, [] {}, [](int) {}},
                                  properties,
                                  notifier,
                                  clock,
                                  {}};
    bool stop = false;
    const QDateTime start =
        QDateTime::fromSecsSinceEpoch(qEnvironmentVariable(kStartVariable).toLongLong());
    RunBackupTask(environment, CopyControl{nullptr, &stop}, start);
    return 0;
}

// The newest record of every file: path -> (size text, time text, place of
// the copy, digest of its content where one is recorded).
struct Recorded {
    QString size;
    QString time;
    QString copy;
    QByteArray digest;
};

// Every row, latest first: the first row of a path describes the copy in
// the mirror, the others copies in their tasks' versions folders.
QList<std::pair<QString, Recorded>> AllRecords() {
    CatalogueQuery query(CatalogueConnectionString());
    query.SetSql("SELECT TaskLog.SourDir+BackupLog.RelativePath+BackupLog.FileName AS FileName, "
                 "BackupLog.FileSize, BackupLog.FileTime, TaskLog.DestDir, TaskLog.BackupTime, "
                 "CopyDetail.Digest "
                 "FROM (BackupLog INNER JOIN TaskLog ON BackupLog.TaskNumber = TaskLog.TaskNumber) "
                 "LEFT JOIN CopyDetail ON CopyDetail.BackupID = BackupLog.ID "
                 "ORDER BY TaskLog.BackupTime DESC, BackupLog.TaskNumber DESC, BackupLog.ID DESC");
    query.Open();
    QList<std::pair<QString, Recorded>> records;
    QSet<QString> seen;
    for (query.First(); !query.Eof(); query.Next()) {
        const QString path = query.FieldAsString(0);
        const bool newest = !seen.contains(path);
        seen.insert(path);
        records.append(
            {path,
             {query.FieldAsString(1), query.FieldAsString(2),
              query.FieldAsString(3) + StoredPathOf(path, newest, query.FieldAsString(4)),
              query.FieldAsBytes(5)}});
    }
    return records;
}

// The latest row of every file.
QMap<QString, Recorded> NewestRecords() {
    QMap<QString, Recorded> records;
    for (const auto& [path, record] : AllRecords())
        if (!records.contains(path))
            records.insert(path, record);
    return records;
}

QString LocalTimeText(const struct stat& st) {
    return QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).toString("yyyy-MM-dd HH:mm:ss");
}

QStringList TemporaryFilesBelow(const QString& root) {
    QStringList found;
    for (const QString& file : test::FilesBelow(root))
        if (IsCopyTemporaryName(EncodePath(file.mid(file.lastIndexOf('/') + 1))))
            found.append(file);
    return found;
}

} // namespace

class TestBackupCrash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void killedAtRandomMoments();
};

void TestBackupCrash::killedAtRandomMoments() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    const int rounds = qEnvironmentVariableIntValue("QUORVEL_CRASH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("QUORVEL_CRASH_ROUNDS")
                           : 20;
    auto volume = TestVolume::Ext4(256);
    QVERIFY(volume);
    test::BackupBench bench;
    QRandomGenerator random(QRandomGenerator::global()->generate());
    QStringList files;
    for (int i = 0; i < 3000; ++i) {
        const QString path =
            bench.source + QString("/d%1/e%2/f%3.dat").arg(i % 6).arg(i % 31).arg(i);
        test::WriteFile(path, random.bounded(1, 40 << 10), char(i));
        files.append(path);
    }
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    bench.properties.strategy.isWaitNext = 1;
    SaveSettings(bench.properties);

    qint64 start = QDateTime::currentSecsSinceEpoch() - 10 * (2 * rounds + 2);
    auto child = [&](int killAfterMs) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kChildVariable, "1");
        environment.insert(kStartVariable, QString::number(start));
        environment.insert("QUORVEL_HOME", bench.folder.path());
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(), {});
        start += 10;
        if (!process.waitForStarted())
            return false;
        if (killAfterMs >= 0 && !process.waitForFinished(killAfterMs)) {
            ::kill(pid_t(process.processId()), SIGKILL);
            process.waitForFinished();
            return true;
        }
        process.waitForFinished(300000);
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };

    // Every change gets a time of its own.
    const QDateTime changed = QDateTime::currentDateTime().addDays(-30);
    int changes = 0;
    qint64 wholeRunMs = 1500; // how long the last complete run took
    const QString copy = target + "Quorvel.BackupInfo";
    for (int round = 0; round < rounds; ++round) {
        // Some files change before each run, so every run has copying to do.
        if (round > 0) {
            for (int i = 0; i < files.size() / 8; ++i) {
                const QString& path = files[random.bounded(int(files.size()))];
                test::WriteFile(path, random.bounded(1, 40 << 10), char(random.generate()));
                test::SetMtime(path, changed.addSecs(++changes));
            }
        }
        // Odd rounds are killed near where the last whole run ended.
        const int killAfter = round % 2 == 1
                                  ? int(random.bounded(qMax<qint64>(30, wholeRunMs * 6 / 10),
                                                       wholeRunMs * 11 / 10 + 31))
                                  : random.bounded(30, 1500);
        QVERIFY(child(killAfter));
        if (round > 0 || QFile::exists(copy)) {
            QVERIFY(PassesQuickCheck(copy));
            QCOMPARE(StoredCatalogueKey(copy).value_or(QString()), bench.properties.asDBKey);
        }

        QCOMPARE(test::Column(CatalogueConnectionString(), "PRAGMA integrity_check"),
                 QStringList{"ok"});
        // Every row, in the mirror or among the versions, describes its copy.
        for (const auto& [path, record] : AllRecords()) {
            struct stat st {};
            QVERIFY2(::stat(EncodePath(record.copy).constData(), &st) == 0,
                     qPrintable(record.copy));
            QCOMPARE(Size64Text(st.st_size), record.size);
            QCOMPARE(LocalTimeText(st), record.time);
            // Every copy here is made with its digest, and keeps it held.
            QCOMPARE(DigestOf(test::ReadAll(record.copy)), record.digest);
        }
        // A detail row belongs to a row in BackupLog, or to one held.
        QCOMPARE(test::Column(CatalogueConnectionString(),
                              "SELECT COUNT(*) FROM CopyDetail WHERE BackupID NOT IN "
                              "(SELECT ID FROM BackupLog UNION SELECT ID FROM HeldCopy)"),
                 QStringList{"0"});

        QElapsedTimer whole;
        whole.start();
        QVERIFY(child(-1));
        wholeRunMs = whole.elapsed();
        QVERIFY(PassesQuickCheck(copy));
        QCOMPARE(TemporaryFilesBelow(target), QStringList{});
        // The rows a kill left held are settled; none is held after a whole run.
        QCOMPARE(test::Column(CatalogueConnectionString(), "SELECT COUNT(*) FROM HeldCopy"),
                 QStringList{"0"});
        QCOMPARE(test::Column(CatalogueConnectionString(),
                              "SELECT COUNT(*) FROM CopyDetail WHERE BackupID NOT IN "
                              "(SELECT ID FROM BackupLog)"),
                 QStringList{"0"});
        for (const auto& [path, record] : AllRecords()) {
            struct stat st {};
            QVERIFY2(::stat(EncodePath(record.copy).constData(), &st) == 0,
                     qPrintable(record.copy));
            QCOMPARE(Size64Text(st.st_size), record.size);
        }
        const QMap<QString, Recorded> complete = NewestRecords();
        QCOMPARE(complete.size(), files.size());
        for (const QString& file : files) {
            struct stat st {};
            QVERIFY(::stat(EncodePath(file).constData(), &st) == 0);
            const QString copy = bench.Mirror(target) + file.mid(bench.source.size() + 1);
            QCOMPARE(test::ReadAll(copy), test::ReadAll(file));
            QCOMPARE(complete.value(file).time, LocalTimeText(st));
        }
    }
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kChildVariable))
        return RunChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestBackupCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backupcrash.moc"
