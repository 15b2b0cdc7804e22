// The desktop program backs up when the backup disk is mounted while it
// runs: a real volume, unmounted before the program starts and mounted again
// (at another folder) while it runs offscreen.
#include "BackupBench.h"
#include "ProgramProcess.h"
#include "ScopedEnv.h"
#include "TestVolumes.h"
#include "config/SettingsStore.h"
#include "engine/InstanceChannel.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

using namespace quorvel;
using test::ProgramProcess;
using test::TestVolume;

namespace {

const QString kDesktop = QStringLiteral(QUORVEL_EXECUTABLE);

} // namespace

class Test_diskarrival : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void backupStartsWhenTheDiskIsMounted_data();
    void backupStartsWhenTheDiskIsMounted();

private:
    std::optional<test::ScopedRuntimeFolder> runtime_;
};

// The instance lock and channel of each test are its own.
void Test_diskarrival::init() {
    QVERIFY(QFileInfo(kDesktop).isExecutable());
    runtime_.emplace();
    QVERIFY(runtime_->Valid());
}

void Test_diskarrival::cleanup() {
    runtime_.reset();
}

void Test_diskarrival::backupStartsWhenTheDiskIsMounted_data() {
    QTest::addColumn<bool>("optionOn");
    QTest::addColumn<bool>("backedUpBefore");
    QTest::addColumn<bool>("starts");
    // The schedule is daily at 00:00 and has fallen due since yesterday's
    // midnight; a backup after that owes nothing.
    QTest::newRow("option on, backup owed") << true << false << true;
    QTest::newRow("option off") << false << false << false;
    QTest::newRow("option on, nothing owed") << true << true << false;
}

void Test_diskarrival::backupStartsWhenTheDiskIsMounted() {
    QFETCH(bool, optionOn);
    QFETCH(bool, backedUpBefore);
    QFETCH(bool, starts);
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 64);
    auto& [volume, bench] = setup;
    test::WriteFile(bench.source + "/a.txt", 1000, 'a');
    bench.Target(volume->mountPoint() + "/backup/");
    if (backedUpBefore) {
        bench.Run();
        test::WriteFile(bench.source + "/b.txt", 1000, 'b'); // something to copy
    }
    bench.properties.strategy.mode = 3; // daily at 00:00
    bench.properties.strategy.hour = 0;
    bench.properties.strategy.minute = 0;
    bench.properties.backupOnDiskArrival = optionOn;
    SaveSettings(bench.properties);
    const QString log = bench.WorkLog();
    volume->Unmount();

    ProgramProcess desktop(kDesktop, {}, bench.folder.path(), true);
    // Ready once it turns away a backup for another program folder (before,
    // its channel asks to wait): the window has started and watches mounts.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return !desktop.Running() ||
                            RequestRemoteBackup(
                                {}, [] { return false; }, 200, bench.folder.path() + "/elsewhere/")
                                    .state == RemoteBackup::State::Elsewhere;
                 },
                 60000),
             qPrintable(desktop.Err()));
    QVERIFY2(desktop.Running(), qPrintable(desktop.Err()));

    QVERIFY(volume->RemountElsewhere());
    // The backup finds its disk by the serial at the new folder.
    const QString copyName = backedUpBefore ? "/b.txt" : "/a.txt";
    const auto copied = [&] {
        const QStringList files = test::FilesBelow(volume->mountPoint());
        return std::any_of(files.cbegin(), files.cend(),
                           [&](const QString& file) { return file.endsWith(copyName); });
    };
    QElapsedTimer since;
    since.start();
    if (starts) {
        QVERIFY2(QTest::qWaitFor(copied, 15000), qPrintable(desktop.Err() + bench.WorkLog()));
        QVERIFY(since.elapsed() < 15000);
        QVERIFY(QTest::qWaitFor([&] { return bench.WorkLog().contains("文件备份结束"); }, 30000));
        QVERIFY(bench.WorkLog().contains("搜索到目标磁盘"));
    } else {
        QTest::qWait(5000);
        QVERIFY(!copied());
        QCOMPARE(bench.WorkLog(), log); // no task began
    }
    QVERIFY(desktop.Running());
}

QTEST_MAIN(Test_diskarrival)
#include "tst_diskarrival.moc"
