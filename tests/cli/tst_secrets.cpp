// The catalogue password stays secret: after a backup, a restore, a verify
// and a status with a known password, no file the program wrote holds it in
// the clear (the catalogue and its copy on the target are encrypted), the
// child it starts (systemctl, asked about the timer) gets it neither in its
// arguments nor in its environment, and the message about a wrong password
// does not repeat it.
#include "BackupBench.h"
#include "ProgramProcess.h"
#include "ScopedEnv.h"
#include "TestVolumes.h"
#include "catalogue/CatalogueStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace quorvel;
using test::ProgramResult;
using test::TestVolume;

namespace {

const QString kCli = QStringLiteral(QUORVEL_CLI_EXECUTABLE);
const QByteArray kPassword = "Secret-Pw-9f3Kq!";

// Every regular file below root that holds needle.
QStringList FilesHolding(const QString& root, const QByteArray& needle) {
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).isFile() && test::ReadAll(path).contains(needle))
            found << path;
    }
    return found;
}

} // namespace

class TestSecrets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void passwordIsWrittenNowhere();
    void wrongPasswordIsNotRepeated();
};

void TestSecrets::passwordIsWrittenNowhere() {
    QVERIFY(QFileInfo(kCli).isExecutable());
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    test::ScopedRuntimeFolder runtime;
    QTemporaryDir base;
    auto disk = TestVolume::Ext4(32);
    QVERIFY(disk);
    const QString home = base.path() + QStringLiteral("/home/");
    const QString source = base.path() + QStringLiteral("/src");
    for (int i = 0; i < 5; ++i)
        test::WriteFile(source + QStringLiteral("/f%1.txt").arg(i), 2000 + i, char('a' + i));
    const QString target = disk->mountPoint() + QStringLiteral("/backup");
    QVERIFY(QDir().mkpath(target));

    // A stand-in for systemctl that keeps what it was started with.
    const QString bin = base.path() + QStringLiteral("/bin");
    const QString childDump = base.path() + QStringLiteral("/child");
    QVERIFY(QDir().mkpath(bin));
    test::WriteAll(bin + QStringLiteral("/systemctl"),
                   "#!/bin/sh\ncat /proc/$$/cmdline /proc/$$/environ >> '" + childDump.toUtf8() +
                       "'\necho disabled\nexit 1\n");
    QVERIFY(QFile::setPermissions(bin + QStringLiteral("/systemctl"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    test::ScopedEnv path("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
    test::ScopedEnv password("QUORVEL_CATALOGUE_PASSWORD", kPassword);

    const QString restored = base.path() + QStringLiteral("/restored");
    const QList<QStringList> commands = {
        {"init"},
        {"config", "add-source", source + "/"},
        {"config", "target", target},
        {"backup", "--progress=none"},
        {"status"},
        {"verify", "--read", "--progress=none"},
        {"restore", "--to", restored, "--progress=none"},
        {"disks"},
        {"versions", source + "/f1.txt"},
    };
    for (const QStringList& command : commands) {
        const ProgramResult run = test::RunProgram(kCli, command, home);
        QVERIFY2(run.exitCode == 0, run.Describe());
        QVERIFY2(!run.out.toUtf8().contains(kPassword) && !run.err.toUtf8().contains(kPassword),
                 run.Describe());
    }
    QVERIFY2(QFileInfo::exists(childDump), "status asks systemctl about the timer");
    QVERIFY2(!test::ReadAll(childDump).contains(kPassword), "the child's environment");
    QVERIFY(QFileInfo::exists(home + QLatin1String(kCatalogueFileName)));

    for (const QString& root : {home, runtime.Path(), disk->mountPoint(), restored})
        QVERIFY2(FilesHolding(root, kPassword).isEmpty(),
                 qPrintable(FilesHolding(root, kPassword).join(QLatin1Char('\n'))));
}

void TestSecrets::wrongPasswordIsNotRepeated() {
    QVERIFY(QFileInfo(kCli).isExecutable());
    test::ScopedRuntimeFolder runtime;
    QTemporaryDir base;
    const QString home = base.path() + QStringLiteral("/home/");
    {
        test::ScopedEnv password("QUORVEL_CATALOGUE_PASSWORD", kPassword);
        QCOMPARE(test::RunProgram(kCli, {"init"}, home).exitCode, 0);
    }
    // Opened with another password, given in a file: the message names the
    // catalogue, never either password.
    const QByteArray other = "Other-Pw-77xZ";
    const QString file = base.path() + QStringLiteral("/password");
    test::WriteAll(file, other + '\n');
    for (const char* command : {"status", "disks", "backup"}) {
        const ProgramResult run =
            test::RunProgram(kCli, {QString::fromUtf8(command), "--password-file", file}, home);
        QVERIFY2(run.exitCode == 4, run.Describe());
        QVERIFY2(!run.err.isEmpty(), run.Describe());
        const QByteArray all = run.out.toUtf8() + run.err.toUtf8();
        QVERIFY2(!all.contains(kPassword) && !all.contains(other), run.Describe());
    }
    for (const QString& root : {home, runtime.Path()}) {
        QVERIFY(FilesHolding(root, kPassword).isEmpty());
        QVERIFY(FilesHolding(root, other).isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestSecrets)
#include "tst_secrets.moc"
