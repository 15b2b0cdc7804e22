// The program as "cmake --install" lays it out under a prefix: the files a
// desktop needs, and an installed executable that keeps the user's files in
// the XDG data folder, finds its help in the installed data folder and starts
// itself from its installed path.

#include "gui/HelpFile.h"
#include "gui/MainForm.h"
#include "platform/Autostart.h"
#include "platform/ProgramFolder.h"
#include "support/ConsoleFixture.h"
#include "support/ScriptedPrompts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <utility>

using namespace quorvel;
using namespace quorvel::test;

namespace {

constexpr char kProbeVariable[] = "QUORVEL_INSTALLED_PROBE";

QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The value of key in the [Desktop Entry] group of a desktop file.
QString DesktopValue(const QString& text, const QString& key) {
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QRegularExpression::escape(key)),
                                  QRegularExpression::MultilineOption);
    return line.match(text).captured(1);
}

QStringList Split(const char* words) {
    return QString::fromLatin1(words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Run inside a copy of this test program placed in the installed bin folder:
// reports what the program would use there, one "key=value" line each.
int RunProbe(int argc, char** argv) {
    QApplication app(argc, argv);
    SetProgramFolder(ResolveProgramFolder());
    std::printf("programFolder=%s\n", qUtf8Printable(ProgramFolder()));
    std::printf("helpFile=%s\n", qUtf8Printable(HelpFilePath()));
    // "软件自启动" as the user checks it in the file menu.
    test::ScriptedPrompts prompts;
    TMainForm form(prompts);
    AutoRunAction(form)->trigger();
    std::printf("autostartExec=%s\n", qUtf8Printable(DesktopValue(ReadText(AutostartEntryPath()),
                                                                  QStringLiteral("Exec"))));
    std::printf("asked=%d\n", int(prompts.asked().size()));
    std::fflush(stdout);
    return 0;
}

// A home of the test's own, for the installed program's runs.
QProcessEnvironment UserEnvironment(const QString& root) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QUORVEL_HOME"));
    environment.remove(QStringLiteral("QUORVEL_CATALOGUE_PASSWORD"));
    environment.insert(QStringLiteral("HOME"), root + "/home");
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + "/data");
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + "/config");
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + "/runtime");
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

} // namespace

class Test_installed : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void desktopFiles();
    void icons();
    void manualPages();
    void userUnits();
    void installedProgramKeepsUserFilesInDataHome();
    void installedProgramFindsHelpAndStartsFromItsPath();

private:
    QTemporaryDir root_;
    QString prefix_;
    QString user_;
    QString File(const QString& relative) const { return prefix_ + "/" + relative; }
};

void Test_installed::initTestCase() {
    QVERIFY(root_.isValid());
    prefix_ = root_.path() + "/usr";
    user_ = root_.path() + "/user";
    for (const char* folder : {"home", "data", "config", "runtime"})
        QVERIFY(QDir().mkpath(user_ + "/" + folder));
    QVERIFY(QFile::setPermissions(user_ + "/runtime",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(QUORVEL_CMAKE_COMMAND),
                  {"--install", QStringLiteral(QUORVEL_BUILD_DIR), "--prefix", prefix_});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             install.readAll().constData());
}

// Both executables, the desktop entry that starts one of them with the
// installed icon, the AppStream description, the help and the marker.
void Test_installed::desktopFiles() {
    for (const QString& executable : Split(QUORVEL_EXECUTABLES)) {
        const QFileInfo info(File("bin/" + executable));
        QVERIFY2(info.isFile() && info.isExecutable(), qPrintable(info.filePath()));
    }
    const QString appId = QStringLiteral(QUORVEL_APP_ID);
    const QString entry = ReadText(File("share/applications/" + appId + ".desktop"));
    QVERIFY(!entry.isEmpty());
    QVERIFY(QFileInfo(File("bin/" + DesktopValue(entry, "Exec").section(' ', 0, 0))).isFile());
    QCOMPARE(DesktopValue(entry, "Icon"), appId);
    QCOMPARE(DesktopValue(entry, "Name"), QStringLiteral("Quorvel文件快备"));
    QVERIFY(DesktopValue(entry, "Categories").split(';').contains("Archiving"));

    const QString metainfo = ReadText(File("share/metainfo/" + appId + ".metainfo.xml"));
    QVERIFY(
        metainfo.contains("<launchable type=\"desktop-id\">" + appId + ".desktop</launchable>"));
    for (const QString& executable : Split(QUORVEL_EXECUTABLES))
        QVERIFY2(metainfo.contains("<binary>" + executable + "</binary>"), qPrintable(executable));

    QVERIFY(QFileInfo(File("share/QuorvelBackup/QuorvelBackup.html")).isFile());
    QVERIFY(QFileInfo(File("share/QuorvelBackup/") + kInstalledMarkerName).isFile());
    // Each package's copyright and changelog, compressed without a name or
    // time so that the same source gives the same bytes.
    for (const char* package : {"quorvel-backup", "quorvel-cli"}) {
        const QString doc = File("share/doc/") + QLatin1String(package);
        QVERIFY2(
            ReadText(doc + "/copyright")
                .startsWith(
                    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"),
            qPrintable(doc));
        QFile changelog(doc + "/changelog.Debian.gz");
        QVERIFY2(changelog.open(QIODevice::ReadOnly), qPrintable(changelog.fileName()));
        const QByteArray header = changelog.read(10);
        QCOMPARE(header.left(3), QByteArray("\x1f\x8b\x08"));
        QCOMPARE(header.mid(3, 5), QByteArray(5, '\0')); // no name, no time
    }
    // Shell completion where bash-completion and zsh look for it.
    if (Split(QUORVEL_EXECUTABLES).contains("quorvel-cli")) {
        QVERIFY(QFileInfo(File("share/bash-completion/completions/quorvel-cli")).isFile());
        QVERIFY(QFileInfo(File("share/zsh/vendor-completions/_quorvel-cli")).isFile());
    }
}

void Test_installed::icons() {
    const QString name = QStringLiteral(QUORVEL_APP_ID);
    for (const QString& size : Split(QUORVEL_ICON_SIZES)) {
        const QString path =
            File("share/icons/hicolor/" + size + "x" + size + "/apps/" + name + ".png");
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), QSize(size.toInt(), size.toInt()));
        QVERIFY2(image.hasAlphaChannel(), qPrintable(path));
    }
    const QString svg = ReadText(File("share/icons/hicolor/scalable/apps/" + name + ".svg"));
    QVERIFY(svg.contains("<svg"));
}

// An English and a Chinese page for every installed executable, compressed,
// and nothing else.
void Test_installed::manualPages() {
    QStringList pages;
    QDirIterator it(File("share/man"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        pages.append(QDir(File("share/man")).relativeFilePath(it.next()));
    pages.sort();
    QStringList expected;
    for (const QString& executable : Split(QUORVEL_EXECUTABLES)) {
        expected.append("man1/" + executable + ".1.gz");
        expected.append("zh_CN/man1/" + executable + ".1.gz");
    }
    expected.sort();
    QCOMPARE(pages, expected);
}

// The systemd user timer and its service, installed where the user's
// manager finds them and enabled by nobody; systemd-analyze accepts them
// with the service started from the installed executable.
void Test_installed::userUnits() {
    const QString folder = File("lib/systemd/user/");
    const QString service = ReadText(folder + "quorvel-backup.service");
    const QString timer = ReadText(folder + "quorvel-backup.timer");
    QVERIFY(!service.isEmpty());
    QVERIFY(!timer.isEmpty());
    QCOMPARE(DesktopValue(service, "Type"), QStringLiteral("oneshot"));
    const QString exec = DesktopValue(service, "ExecStart");
    QVERIFY2(exec.endsWith("/bin/quorvel-cli backup --if-due --quiet"), qPrintable(exec));
    QVERIFY(exec.startsWith('/'));
    QCOMPARE(DesktopValue(timer, "Persistent"), QStringLiteral("true"));
    QCOMPARE(DesktopValue(timer, "WantedBy"), QStringLiteral("timers.target"));
    QVERIFY(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()); // nothing enabled

    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (analyze.isEmpty())
        QSKIP("systemd-analyze is not installed");
    QTemporaryDir units;
    QVERIFY(units.isValid());
    QString here = service;
    here.replace(exec.section(' ', 0, 0), File("bin/quorvel-cli"));
    for (const auto& [name, text] : {std::pair{QStringLiteral("quorvel-backup.service"), here},
                                     std::pair{QStringLiteral("quorvel-backup.timer"), timer}}) {
        QFile file(units.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(text.toUtf8()) > 0);
    }
    QProcess verify;
    verify.setProcessChannelMode(QProcess::MergedChannels);
    // The manual page is installed with the package, not in this test's prefix.
    verify.start(analyze, {"verify", "--man=no", units.filePath("quorvel-backup.timer"),
                           units.filePath("quorvel-backup.service")});
    QVERIFY(verify.waitForFinished(60000));
    const QByteArray said = verify.readAll();
    QVERIFY2(verify.exitStatus() == QProcess::NormalExit && verify.exitCode() == 0,
             said.constData());
    QVERIFY2(said.trimmed().isEmpty(), said.constData());
}

// As root even /usr/bin is writable: the installed program must still keep
// the catalogue and logs in the user's data folder, never beside itself.
void Test_installed::installedProgramKeepsUserFilesInDataHome() {
    QProcess program;
    program.setProcessEnvironment(UserEnvironment(user_));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(File("bin/quorvel-backup"), {});
    QVERIFY(program.waitForStarted());
    const QString catalogue = user_ + "/data/QuorvelBackup/qvdb.mdb";
    const bool created = QTest::qWaitFor([&] { return QFileInfo(catalogue).isFile(); }, 30000);
    program.kill();
    program.waitForFinished(30000);
    QVERIFY2(created, program.readAll().constData());

    QStringList beside = QDir(File("bin")).entryList(QDir::Files | QDir::Hidden);
    beside.sort();
    QStringList executables = Split(QUORVEL_EXECUTABLES);
    executables.sort();
    QCOMPARE(beside, executables);
}

void Test_installed::installedProgramFindsHelpAndStartsFromItsPath() {
    const QString probe = File("bin/quorvel-probe");
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), probe));
    QVERIFY(QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess run;
    QProcessEnvironment environment = UserEnvironment(user_);
    environment.insert(QLatin1String(kProbeVariable), QStringLiteral("1"));
    run.setProcessEnvironment(environment);
    run.start(probe, {});
    const bool finished = run.waitForFinished(60000);
    const QString output = QString::fromUtf8(run.readAllStandardOutput());
    QFile::remove(probe);
    QVERIFY2(finished && run.exitCode() == 0, qPrintable(output + run.readAllStandardError()));

    QMap<QString, QString> report;
    for (const QString& line : output.split('\n', Qt::SkipEmptyParts))
        report.insert(line.section('=', 0, 0), line.section('=', 1));
    QCOMPARE(report.value("programFolder"), user_ + "/data/QuorvelBackup/");
    QCOMPARE(report.value("helpFile"), File("share/QuorvelBackup/QuorvelBackup.html"));
    QCOMPARE(report.value("autostartExec"), DesktopExecQuoted(probe));
    QCOMPARE(report.value("asked"), QStringLiteral("0"));
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kProbeVariable))
        return RunProbe(argc, argv);
    QApplication app(argc, argv);
    Test_installed test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_installed.moc"
