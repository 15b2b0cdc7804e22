// Setting up from nothing with quorvel-cli alone: init, config, backup,
// status and restore on a real volume, with the settings then read as the
// desktop program reads them; and what config refuses, as the dialogs do.
#include "BackupBench.h"
#include "ProgramProcess.h"
#include "ScopedEnv.h"
#include "TestFolder.h"
#include "TestVolumes.h"
#include "catalogue/CatalogueStore.h"
#include "config/SettingsStore.h"
#include "platform/ProgramFolder.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace quorvel;
using test::ProgramResult;
using test::TestVolume;

namespace {

// Path to the built executable, fixed at build time by the QUORVEL_CLI_EXECUTABLE macro.
const QString kCli = QStringLiteral(QUORVEL_CLI_EXECUTABLE);

// Creates the parent folders first, so nested test files are written in one call.
void MakeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    test::WriteAll(path, bytes);
}

// Every file below root with its bytes: what "nothing written" compares.
QMap<QString, QByteArray> Contents(const QString& root) {
    // Keyed by path relative to root, so two results compare equal only when no file was added,
    // removed or changed.
    QMap<QString, QByteArray> contents;
    for (const QString& file : test::FilesBelow(root))
        contents.insert(file, test::ReadAll(root + "/" + file));
    return contents;
}

} // namespace

class TestCliSetup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void fromAnEmptyProgramFolder();
    void backupDryRun();
    void configRefuses_data();
    void configRefuses();

private:
    // Every call names the password file and runs with home_ as the program folder; arguments is
    // taken by value, so the caller's list is left as it was.
    ProgramResult Cli(QStringList arguments) {
        arguments += {QStringLiteral("--password-file"), passwordFile_};
        return test::RunProgram(kCli, arguments, home_);
    }

    // Owns the temporary base that holds both home_ and the password file.
    std::unique_ptr<QTemporaryDir> base_;
    std::optional<test::ScopedRuntimeFolder> runtime_;
    QString home_;
    QString passwordFile_;
};

void TestCliSetup::init() {
    base_ = std::make_unique<QTemporaryDir>();
    runtime_.emplace();
    QVERIFY(base_->isValid() && runtime_->Valid());
    // home_ is not created here: the first test checks that nothing makes it before init.
    home_ = base_->path() + "/home/";
    passwordFile_ = base_->path() + "/password";
    // The file ends in a newline; the password given later through the environment is the same
    // text without it.
    test::WriteAll(passwordFile_, "s3cret words\n");
}

void TestCliSetup::cleanup() {
    runtime_.reset();
    base_.reset();
}

void TestCliSetup::fromAnEmptyProgramFolder() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    auto volume = TestVolume::Ext4(32);
    QVERIFY(volume);
    const QString source = base_->path() + "/文档";
    MakeFile(source + "/a.txt", "alpha");
    MakeFile(source + "/sub/b.txt", QByteArray(5000, 'b'));
    const QString target = volume->mountPoint() + "/backup";
    QVERIFY(QDir().mkpath(target));

    // Nothing is made before init: a mistyped folder says how to begin.
    const ProgramResult early = Cli({"status"});
    // Status before init exits 4, names the command to run, and leaves home_ still absent.
    QCOMPARE(early.exitCode, 4);
    QVERIFY2(early.err.contains("请先运行 quorvel-cli init"), early.Describe());
    QVERIFY(!QFileInfo::exists(home_));

    const ProgramResult made = Cli({"init"});
    QVERIFY2(made.exitCode == 0, made.Describe());
    // The folder is the user's alone.
    const QFile::Permissions mode = QFileInfo(home_).permissions();
    QVERIFY(mode.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(!(mode & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                      QFile::WriteOther | QFile::ExeOther)));
    QVERIFY(QFileInfo::exists(home_ + kCatalogueFileName));
    QVERIFY2(Cli({"init"}).out.contains("已经有备份记录数据库"), "a second init changes nothing");

    // Each change runs with --quiet, which must print nothing at all on success.
    for (const QStringList& change : {QStringList{"config", "add-source", source + "/"},
                                      {"config", "target", target},
                                      {"config", "schedule", "weekly", "sat", "21:30"},
                                      {"config", "retry", "30", "5"}}) {
        const ProgramResult run = Cli(change + QStringList{"--quiet"});
        QVERIFY2(run.exitCode == 0 && run.out.isEmpty() && run.err.isEmpty(), run.Describe());
    }
    const ProgramResult shown = Cli({"config", "show", "--json"});
    QVERIFY2(shown.exitCode == 0, shown.Describe());
    const QJsonObject settings = QJsonDocument::fromJson(shown.out.toUtf8()).object();
    QCOMPARE(settings.value("schema").toInt(), 1);
    // The target is stored with a trailing slash although it was given without one.
    QCOMPARE(settings.value("target").toString(), target + "/");
    QCOMPARE(settings.value("schedule").toObject().value("mode").toString(), QString("weekly"));

    // Status then reads the run just made: it names the source and counts two backed-up files.
    const ProgramResult backup = Cli({"backup", "--quiet"});
    QVERIFY2(backup.exitCode == 0 && backup.out.isEmpty(), backup.Describe());
    const ProgramResult status = Cli({"status"});
    QVERIFY2(status.exitCode == 0 && status.out.contains(source), status.Describe());
    QVERIFY2(status.out.contains("本次成功备份 2 个文件"), status.Describe());
    // JSON: a schema, times with their offset, states in English.
    const QRegularExpression rfc3339(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d([+-]\\d\\d:\\d\\d|Z)$");
    const QJsonObject state =
        QJsonDocument::fromJson(Cli({"status", "--json"}).out.toUtf8()).object();
    QCOMPARE(state.value("schema").toInt(), 1);
    QVERIFY2(rfc3339.match(state.value("lastBackup").toString()).hasMatch(),
             qPrintable(state.value("lastBackup").toString()));
    const QJsonObject disk =
        QJsonDocument::fromJson(Cli({"disks", "--json"}).out.toUtf8()).array().first().toObject();
    QCOMPARE(disk.value("state").toString(), QString("connected"));
    QCOMPARE(disk.value("schema").toInt(), 1);
    QVERIFY2(rfc3339.match(disk.value("firstBackup").toString()).hasMatch(),
             qPrintable(disk.value("firstBackup").toString()));

    const QString restored = base_->path() + "/restored";
    // The preview lists both files at their destinations below restored but creates nothing there.
    const ProgramResult planned = Cli({"restore", "--dry-run", "--to", restored, source});
    QVERIFY2(planned.exitCode == 0, planned.Describe());
    QVERIFY2(planned.out.contains("将恢复 2 个文件"), planned.Describe());
    QVERIFY2(planned.out.contains(restored + "/Disk" + source + "/sub/b.txt  "),
             planned.Describe());
    QVERIFY(!QFileInfo::exists(restored));
    const ProgramResult restore = Cli({"restore", "--to", restored, source});
    QVERIFY2(restore.exitCode == 0, restore.Describe());
    // Below the folder as "恢复到指定位置" lays it out, ending in the source's path.
    const QStringList files = test::FilesBelow(restored);
    QCOMPARE(files.size(), 2);
    // Each name must end exactly one restored path; name.mid(3) drops the three characters /文档, so
    // /文档/a.txt is compared with source + /a.txt.
    for (const QString& name : {QString("/文档/a.txt"), QString("/文档/sub/b.txt")}) {
        const QStringList copies =
            files.filter(QRegularExpression(QRegularExpression::escape(name) + "$"));
        QVERIFY2(copies.size() == 1, qPrintable(files.join(' ')));
        QCOMPARE(test::ReadAll(restored + "/" + copies.first()),
                 test::ReadAll(source + name.mid(3)));
    }

    // The desktop program reads the same settings from the same record.
    const test::ScopedEnv password("QUORVEL_CATALOGUE_PASSWORD", "s3cret words");
    // The program folder and the catalogue data source are set before LoadSettings reads from
    // them.
    SetProgramFolder(home_);
    RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
    BackupProperties properties = DefaultBackupProperties();
    QVERIFY(LoadSettings(properties));
    // The source, given with a trailing slash, is stored bare between > and |; the target keeps
    // the slash added by config.
    QCOMPARE(properties.asSourceDirectory, ">" + source + "|");
    QCOMPARE(properties.asDestinationDirectory, target + "/");
    // The target is tied to the serial of the volume it sits on.
    QCOMPARE(quint32(properties.DestinationSerialNumber), VolumeSerialOfPath(target));
    // The values config wrote: weekly gives mode 2, sat gives week 6, 21:30 the hour and minute,
    // and retry 30 5 the delay and the count.
    QCOMPARE(properties.strategy.mode, 2);
    QCOMPARE(properties.strategy.week, 6);
    QCOMPARE(properties.strategy.hour, 21);
    QCOMPARE(properties.strategy.minute, 30);
    QCOMPARE(properties.strategy.isWaitNext, 0);
    QCOMPARE(properties.strategy.delaySecond, 30);
    QCOMPARE(properties.strategy.delayTimes, 5);
}

void TestCliSetup::backupDryRun() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    auto volume = TestVolume::Ext4(32);
    QVERIFY(volume);
    const QString source = base_->path() + "/文档";
    MakeFile(source + "/a.txt", "alpha");
    MakeFile(source + "/sub/b.txt", QByteArray(5000, 'b'));
    const QString target = volume->mountPoint() + "/backup";
    QVERIFY(QDir().mkpath(target));
    // A first backup, so that a.txt and b.txt are on record before the previews.
    for (const QStringList& step : {QStringList{"init"},
                                    {"config", "add-source", source},
                                    {"config", "target", target},
                                    {"backup"}}) {
        const ProgramResult run = Cli(step + QStringList{"--quiet"});
        QVERIFY2(run.exitCode == 0, run.Describe());
    }
    // One file changed in size, one new, one as recorded.
    MakeFile(source + "/a.txt", "alpha, longer");
    MakeFile(source + "/sub/c.txt", QByteArray(2048, 'c'));
    // A link is never followed, by the backup nor by its preview.
    QVERIFY(QFile::link(source + "/sub/c.txt", source + "/link.txt"));
    // Taken before any preview, to show afterwards that nothing changed.
    const QMap<QString, QByteArray> home = Contents(home_);
    const QMap<QString, QByteArray> disk = Contents(target);
    QVERIFY(!disk.isEmpty());

    // Runs both previews and checks them; where is mounted or away. The total of 2061 bytes (13 +
    // 2048) shows in text as 2.01 KB, and c.txt's 2048 bytes as 2 KB.
    const auto listed = [&](const QString& where) {
        const ProgramResult text = Cli({"backup", "--dry-run"});
        QVERIFY2(text.exitCode == 0, text.Describe());
        QVERIFY2(text.out.contains(source + "/a.txt  13 字节  已更改\n"), text.Describe());
        QVERIFY2(text.out.contains(source + "/sub/c.txt  2 KB  新文件\n"), text.Describe());
        QVERIFY2(!text.out.contains("b.txt") && !text.out.contains("link.txt"), text.Describe());
        QVERIFY2(text.out.contains("将备份 2 个文件，共 2.01 KB（没有写入任何文件）"),
                 text.Describe());
        QCOMPARE(text.out.contains("备份磁盘没有连接在系统中"), where == "away");

        const ProgramResult json = Cli({"backup", "--dry-run", "--json"});
        QVERIFY2(json.exitCode == 0, json.Describe());
        const QJsonObject plan = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(plan.value("schema").toInt(), 1);
        QCOMPARE(plan.value("count").toInt(), 2);
        QCOMPARE(plan.value("bytes").toInteger(), 13 + 2048);
        QCOMPARE(plan.value("targetConnected").toBool(), where == "mounted");
        // Each path maps to its reason joined with its size, as in changed13, so one comparison
        // checks both.
        QMap<QString, QString> reasons;
        for (const QJsonValue& file : plan.value("files").toArray()) {
            const QJsonObject entry = file.toObject();
            reasons.insert(entry.value("path").toString(),
                           entry.value("reason").toString() +
                               QString::number(entry.value("size").toInteger()));
        }
        QCOMPARE(reasons, (QMap<QString, QString>{{source + "/a.txt", "changed13"},
                                                  {source + "/sub/c.txt", "new2048"}}));
        // Nothing written: no row, no log line, no catalogue copy, no folder.
        QCOMPARE(Contents(home_), home);
    };
    listed("mounted");
    // A failed check inside the lambda returns only from the lambda, so the test stops here
    // instead.
    if (QTest::currentTestFailed())
        return;
    // The previews left the backup folder as it was.
    QCOMPARE(Contents(target), disk);
    QCOMPARE(test::FilesBelow(target).size(), disk.size());
    // Unmounted, the previews must list the same plan, now saying the disk is not connected.
    volume->Unmount();
    listed("away");
}

void TestCliSetup::configRefuses_data() {
    QTest::addColumn<QStringList>("change"); // "S" is the source, "T" the target
    QTest::addColumn<QString>("error");
    // clang-format off
    QTest::newRow("missing folder") << QStringList{"add-source", "S/none"} << "不存在";
    QTest::newRow("a bar in the name") << QStringList{"add-source", "S/a|b"} << "含有字符“|”";
    // S/inner lies inside the source already added.
    QTest::newRow("sources holding each other") << QStringList{"add-source", "S/inner"} << "备份源相互包含!";
    QTest::newRow("target inside a source") << QStringList{"target", "S/inner"} << "备份源包含备份目标!";
    QTest::newRow("not a source") << QStringList{"remove-source", "T"} << "备份源中没有";
    QTest::newRow("day out of range") << QStringList{"schedule", "monthly", "32", "08:00"} << "1 到 31";
    QTest::newRow("time misspelt") << QStringList{"schedule", "daily", "8h"} << "时:分";
    QTest::newRow("too many tries") << QStringList{"retry", "10", "11"} << "1 到 10";
    QTest::newRow("no such action") << QStringList{"move"} << "没有“move”这个动作";
    // clang-format on
}

// Each row starts from a program folder with one source; a refused change must exit 4 and leave
// config show unchanged.
void TestCliSetup::configRefuses() {
    QFETCH(QStringList, change);
    QFETCH(QString, error);
    const QString source = base_->path() + "/source";
    const QString target = base_->path() + "/target";
    // These folders exist so that each refusal comes from its rule, not from a missing path; only
    // S/none is absent.
    for (const QString& folder : {source + "/inner", source + "/a|b", target})
        QVERIFY(QDir().mkpath(folder));
    QCOMPARE(Cli({"init", "--quiet"}).exitCode, 0);
    QCOMPARE(Cli({"config", "add-source", source}).exitCode, 0);
    const QString before = Cli({"config", "show"}).out;

    // Only the leading letter is replaced, so S/inner becomes the source path followed by /inner.
    for (QString& argument : change) {
        if (argument.startsWith("S"))
            argument.replace(0, 1, source);
        else if (argument.startsWith("T"))
            argument.replace(0, 1, target);
    }
    const ProgramResult run = Cli(QStringList{"config"} + change);
    QVERIFY2(run.exitCode == 4, run.Describe());
    QVERIFY2(run.err.contains(error), run.Describe());
    QCOMPARE(Cli({"config", "show"}).out, before); // nothing stored
}

QTEST_GUILESS_MAIN(TestCliSetup)
#include "tst_clisetup.moc"
