/*
 * Checks where the program keeps its own folder, chosen from the executable's location and the
 * environment. installedDataFolder checks how the share folder is derived from an executable path.
 * programFolder builds a temporary prefix with bin and share folders, and may put a marker in
 * share. It then sets HOME, XDG_DATA_HOME and QUORVEL_HOME through ScopedEnv and compares
 * ResolveProgramFolderFor with the folder each Expected case maps to. Where that folder is not
 * beside the executable, the test also checks that it and its parent are owner-only.
 */
#include "ScopedEnv.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;
using test::ScopedEnv;

namespace {

// BuildTree puts no marker in share, Installed puts a marker file there, and MarkerIsFolder puts a
// folder with the marker's name.
enum class Layout { BuildTree, Installed, MarkerIsFolder };
enum class Expected { BesideExecutable, DataHome, DefaultDataHome, QuorvelHome };

// kOwner is read, write and execute for the owner only. kAnyone is all nine owner, group and other
// bits, so masking with it leaves out Qt's separate user bits.
constexpr QFile::Permissions kOwner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kAnyone = kOwner | QFile::ReadGroup | QFile::WriteGroup |
                                       QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                       QFile::ExeOther;

} // namespace

// Registered so the enums can be used as QTest data columns.
Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(Expected)

class Test_programfolder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void installedDataFolder_data();
    void installedDataFolder();
    void programFolder_data();
    void programFolder();
};

void Test_programfolder::installedDataFolder_data() {
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("data");
    // The share folder sits beside the executable's folder: /usr/bin/quorvel-backup gives
    // /usr/share/QuorvelBackup/.
    QTest::newRow("usr") << "/usr/bin/quorvel-backup"
                         << "/usr/share/QuorvelBackup/";
    QTest::newRow("local") << "/usr/local/bin/quorvel-cli"
                           << "/usr/local/share/QuorvelBackup/";
    // Spaces in the prefix are kept as they are.
    QTest::newRow("opt") << "/opt/q v/bin/quorvel-backup"
                         << "/opt/q v/share/QuorvelBackup/";
    // A bare name has no folder to climb from, so the answer is an empty string.
    QTest::newRow("no folder") << "quorvel-backup" << QString();
}

void Test_programfolder::installedDataFolder() {
    QFETCH(QString, executable);
    QFETCH(QString, data);
    QCOMPARE(InstalledDataFolderFor(executable), data);
}

// Where the catalogue and logs go. The test runs as root, so every bin folder
// here is writable: an installed program must still not keep its files there.
void Test_programfolder::programFolder_data() {
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<bool>("quorvelHome");
    QTest::addColumn<QByteArray>("dataHome"); // "<tmp>" stands for a folder of the test's own
    QTest::addColumn<Expected>("expected");

    QTest::newRow("build tree: beside the executable")
        << Layout::BuildTree << false << QByteArray("<tmp>") << Expected::BesideExecutable;
    QTest::newRow("installed: the user's data folder")
        << Layout::Installed << false << QByteArray("<tmp>") << Expected::DataHome;
    QTest::newRow("installed, XDG_DATA_HOME unset: ~/.local/share")
        << Layout::Installed << false << QByteArray() << Expected::DefaultDataHome;
    // A relative XDG_DATA_HOME falls back exactly as if the variable were unset.
    QTest::newRow("installed, XDG_DATA_HOME relative: ignored")
        << Layout::Installed << false << QByteArray("relative/data") << Expected::DefaultDataHome;
    QTest::newRow("installed, QUORVEL_HOME wins")
        << Layout::Installed << true << QByteArray("<tmp>") << Expected::QuorvelHome;
    // Only a file counts as the marker, so this layout is treated as a build tree.
    QTest::newRow("a folder named like the marker is no marker")
        << Layout::MarkerIsFolder << false << QByteArray("<tmp>") << Expected::BesideExecutable;
}

void Test_programfolder::programFolder() {
    QFETCH(Layout, layout);
    QFETCH(bool, quorvelHome);
    QFETCH(QByteArray, dataHome);
    QFETCH(Expected, expected);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString prefix = root.path() + "/prefix";
    const QString bin = prefix + "/bin/";
    const QString data = prefix + "/share/QuorvelBackup/";
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QDir().mkpath(data));
    // The marker lives in the share folder that InstalledDataFolderFor derives from the executable
    // path used below.
    const QString marker = data + QLatin1String(kInstalledMarkerName);
    if (layout == Layout::Installed) {
        QFile file(marker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (layout == Layout::MarkerIsFolder) {
        QVERIFY(QDir().mkpath(marker));
    }

    const QString home = root.path() + "/home/";
    const QString dataHomePath = root.path() + "/data/";
    const QString quorvelHomePath = root.path() + "/portable/";
    ScopedEnv homeEnv("HOME", QFile::encodeName(home));
    ScopedEnv dataEnv("XDG_DATA_HOME",
                      dataHome == "<tmp>" ? QFile::encodeName(dataHomePath) : dataHome);
    ScopedEnv quorvelEnv("QUORVEL_HOME",
                         quorvelHome ? QFile::encodeName(quorvelHomePath) : QByteArray());

    QString want;
    switch (expected) {
    case Expected::BesideExecutable:
        want = bin;
        break;
    case Expected::DataHome:
        want = dataHomePath + "QuorvelBackup/";
        break;
    case Expected::DefaultDataHome:
        want = home + ".local/share/QuorvelBackup/";
        break;
    case Expected::QuorvelHome:
        want = quorvelHomePath;
        break;
    }
    const QString executable = bin + "quorvel-backup";
    // Only a marker file, not a folder with its name, makes the executable count as installed.
    QCOMPARE(IsInstalledExecutable(executable), layout == Layout::Installed);
    QCOMPARE(ResolveProgramFolderFor(executable), want);
    // ResolveProgramFolderFor must also create the folder it answers, not just name it.
    QVERIFY2(QFileInfo(want).isDir(), "the program folder is created");
    // A folder the program made is its owner's alone, and so are the
    // parents it had to make.
    if (expected != Expected::BesideExecutable) {
        // The masked permissions must equal kOwner exactly: all owner bits set and no group or
        // other bits.
        QCOMPARE(QFileInfo(want).permissions() & kAnyone, kOwner);
        // want + ".." resolves to the parent: the data folder for DataHome, ~/.local/share for
        // DefaultDataHome, and the temporary root for QuorvelHome.
        QCOMPARE(QFileInfo(QFileInfo(want + "..").canonicalFilePath()).permissions() & kAnyone,
                 kOwner);
    }
}

QTEST_GUILESS_MAIN(Test_programfolder)
#include "tst_programfolder.moc"
