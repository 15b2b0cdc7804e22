// The autostart entry: named by the application ID, switched off by the
// keys session settings write, read under the name older versions used, and
// written so that the desktop starts this very executable (and folder).

#include "ScopedEnv.h"
#include "platform/Autostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace quorvel;
using test::ScopedEnv;

namespace {

// Writes the whole text or fails. QVERIFY returns only from this helper, but it still marks the
// running test failed.
void Write(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(text) == text.size());
}

// Gives an empty QByteArray when the file cannot be opened, for example after it was removed.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The smallest entry the rows build on: one [Desktop Entry] group without a Hidden or
// autostart-enabled key. Each row appends only the key it is about.
constexpr char kPlain[] = "[Desktop Entry]\nType=Application\nExec=quorvel-backup\n";

} // namespace

class Test_autostart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void enabled_data();
    void enabled();
    void writtenEntry_data();
    void writtenEntry();
    void offRemovesBothNames();

private:
    // Made anew in init() before every test function, so entries left by one test never reach the
    // next.
    std::unique_ptr<QTemporaryDir> config_;
    std::unique_ptr<ScopedEnv> env_;
};

void Test_autostart::init() {
    // Released before config_ is replaced, so the previous ScopedEnv ends before the folder it
    // named is deleted. It also ends before a new ScopedEnv takes the same variable.
    env_.reset();
    config_ = std::make_unique<QTemporaryDir>();
    QVERIFY(config_->isValid());
    // QFile opens files but makes no folders, so Write needs the autostart folder to exist
    // already.
    QVERIFY(QDir().mkpath(config_->path() + "/autostart"));
    // The entry paths are expected to follow this variable, so everything written lands in the
    // temporary folder.
    env_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", QFile::encodeName(config_->path()));
}

void Test_autostart::enabled_data() {
    QTest::addColumn<QByteArray>("entry");  // null: no file under the application ID
    QTest::addColumn<QByteArray>("legacy"); // null: none under the old name
    QTest::addColumn<bool>("enabled");
    // clang-format off
    QTest::newRow("none") << QByteArray() << QByteArray() << false;
    QTest::newRow("entry") << QByteArray(kPlain) << QByteArray() << true;
    QTest::newRow("Hidden=true") << QByteArray(kPlain) + "Hidden=true\n" << QByteArray() << false;
    // Spaces around '=' are still read as the Hidden key.
    QTest::newRow("Hidden = true, spaced") << QByteArray(kPlain) + "Hidden = true\n" << QByteArray() << false;
    QTest::newRow("Hidden=false") << QByteArray(kPlain) + "Hidden=false\n" << QByteArray() << true;
    // X-GNOME-Autostart-enabled=false switches the entry off just as Hidden=true does.
    QTest::newRow("GNOME switched off") << QByteArray(kPlain) + "X-GNOME-Autostart-enabled=false\n" << QByteArray() << false;
    QTest::newRow("GNOME switched on") << QByteArray(kPlain) + "X-GNOME-Autostart-enabled=true\n" << QByteArray() << true;
    // Hidden counts only inside [Desktop Entry]. In an action group it leaves the entry on.
    QTest::newRow("Hidden in another group") << QByteArray(kPlain) + "[Desktop Action x]\nHidden=true\n" << QByteArray() << true;
    QTest::newRow("old name only") << QByteArray() << QByteArray(kPlain) << true;
    QTest::newRow("old name, hidden") << QByteArray() << QByteArray(kPlain) + "Hidden=true\n" << false;
    // When both names exist, only the new name is read. The hidden new entry means off, even
    // though the old entry would mean on.
    QTest::newRow("new name wins") << QByteArray(kPlain) + "Hidden=true\n" << QByteArray(kPlain) << false;
    // clang-format on
}

void Test_autostart::enabled() {
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, legacy);
    QFETCH(bool, enabled);
    // The two paths differ only in their file name: the application ID form and the older bare
    // name.
    QVERIFY(AutostartEntryPath().endsWith("/autostart/org.quorvel.QuorvelBackup.desktop"));
    QVERIFY(LegacyAutostartEntryPath().endsWith("/autostart/QuorvelBackup.desktop"));
    // A null row value writes no file at all, which is not the same as an empty file.
    if (!entry.isNull())
        Write(AutostartEntryPath(), entry);
    if (!legacy.isNull())
        Write(LegacyAutostartEntryPath(), legacy);
    QCOMPARE(AutostartEnabled(), enabled);
}

// Switching on writes the entry under the new name with TryExec, replaces
// one under the old name, and keeps a portable QUORVEL_HOME in Exec; the
// desktop's own validator accepts what is written.
void Test_autostart::writtenEntry_data() {
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QByteArray>("home"); // null: QUORVEL_HOME unset
    QTest::addColumn<QString>("exec");
    // clang-format off
    QTest::newRow("installed") << "/usr/bin/quorvel-backup" << QByteArray() << R"("/usr/bin/quorvel-backup")";
    // Worked quoting: inside the quotes, '$', '"' and '\' each get a backslash and '%' is doubled.
    // So "$v" becomes "\$v", '"' becomes "\"", and "\%" becomes "\\%%", while the space is kept
    // inside the quotes.
    QTest::newRow("odd path") << R"(/opt/q $v"\%/quorvel-backup)" << QByteArray() << R"("/opt/q \$v\"\\%%/quorvel-backup")";
    // With QUORVEL_HOME set, Exec runs through env so the started program gets the same value. The
    // assignment is quoted because the value holds a space.
    QTest::newRow("portable") << "/media/u/stick/quorvel-backup" << QByteArray("/media/u/stick/my data") << R"(env "QUORVEL_HOME=/media/u/stick/my data" "/media/u/stick/quorvel-backup")";
    // clang-format on
}

void Test_autostart::writtenEntry() {
    QFETCH(QString, executable);
    QFETCH(QByteArray, home);
    QFETCH(QString, exec);
    ScopedEnv homeEnv("QUORVEL_HOME", home);
    // Starts from a switched-off entry under the old name, so switching on must both write the new
    // entry and remove this one.
    Write(LegacyAutostartEntryPath(), QByteArray(kPlain) + "Hidden=true\n");
    QVERIFY(!AutostartEnabled());

    QVERIFY(ChangeAutostart(true, executable));
    QVERIFY(AutostartEnabled());
    QVERIFY(!QFile::exists(LegacyAutostartEntryPath()));
    const QByteArray written = Read(AutostartEntryPath());
    // Exec holds the quoted and escaped command line, while TryExec holds the bare executable
    // path.
    QCOMPARE(DesktopEntryValue(written, "Exec"), exec);
    QCOMPARE(DesktopEntryValue(written, "TryExec"), executable);

    const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
    // Skipping comes after all the checks above, so those still count on systems without the
    // validator.
    if (validate.isEmpty())
        QSKIP("desktop-file-validate is not installed");
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(validate, {AutostartEntryPath()});
    QVERIFY(run.waitForFinished(30000));
    const QByteArray said = run.readAll();
    // Any output at all, even a warning, fails the row, and the merged output becomes the failure
    // message.
    QVERIFY2(run.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());
}

void Test_autostart::offRemovesBothNames() {
    Write(AutostartEntryPath(), kPlain);
    Write(LegacyAutostartEntryPath(), kPlain);
    // Switching off needs no executable, and it removes the entry under both names.
    QVERIFY(ChangeAutostart(false, QString()));
    QVERIFY(!QFile::exists(AutostartEntryPath()));
    QVERIFY(!QFile::exists(LegacyAutostartEntryPath()));
    QVERIFY(!AutostartEnabled());
    // Calling it again with nothing left to remove still reports success.
    QVERIFY(ChangeAutostart(false, QString())); // nothing there is fine
}

QTEST_GUILESS_MAIN(Test_autostart)
#include "tst_autostart.moc"
