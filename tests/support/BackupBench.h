#pragma once

#include "RecordingNotifier.h"
#include "RecordingProgressView.h"
#include "ScriptedPrompts.h"
#include "TestFolder.h"
#include "TestVolumes.h"
#include "config/BackupProperties.h"
#include "engine/BackupTask.h"
#include "platform/Clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace quorvel::test {

// Writes size bytes of a pattern that depends on seed, making the folders.
void WriteFile(const QString& path, qint64 size, char seed);
// Writes raw bytes at a path given as bytes (names that are not UTF-8).
void WriteFileBytes(const QByteArray& path, const QByteArray& content);
// Sets a file's last-write time, not following a final link.
void SetMtime(const QString& path, const QDateTime& time);
// Regular files below a folder, as sorted paths relative to it; names that
// are not UTF-8 are decoded by the path codec.
QStringList FilesBelow(const QString& root);

// One program folder with a current catalogue, a source tree and what a
// backup runs with: the real engine, catalogue and volumes, a recording view,
// notifier and scripted prompts.
struct BackupBench {
    BackupBench();

    TestProgramFolder folder;
    QTemporaryDir sourceDir;
    QString source; // the source folder, no trailing "/"
    BackupProperties properties;
    RecordingProgressView view;
    RecordingNotifier notifier;
    ScriptedPrompts prompts;
    SystemClock clock;
    bool stop = false;
    std::function<void()> onPump; // called whenever the engine lets events run
    BackupEnvironment environment;

    // The single enabled source, the target folder and its disk's serial,
    // stored as the settings.
    void Target(const QString& targetFolder);
    // A whole task started secondsLater from now; answers its start time.
    QDateTime Run(int secondsLater = 0);
    // The first column of every row of a query on the catalogue.
    QStringList Rows(const QString& sql) const;
    // The mirror of the source folder below a target folder.
    QString Mirror(const QString& targetFolder) const;
    QString WorkLog() const;
};

// A bench backing up onto a fresh volume of a kind and size, made first
// (volume is null when it could not be made). Most tests start with
//     BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 32);
//     auto& [volume, bench] = setup;
struct VolumeBench {
    VolumeBench(TestVolume::Kind kind, int megabytes);

    std::unique_ptr<TestVolume> volume;
    BackupBench bench;
};

// Skips the running test where volumes of kind cannot be mounted, makes the
// volume and the bench as name, and fails the test when the volume is missing.
#define BENCH_ON_VOLUME(name, kind, megabytes)                                                     \
    REQUIRE_VOLUME(kind);                                                                          \
    ::quorvel::test::VolumeBench name(kind, megabytes);                                            \
    QVERIFY(name.volume)

} // namespace quorvel::test
