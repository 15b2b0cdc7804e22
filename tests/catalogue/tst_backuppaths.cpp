/*
 * Table-driven checks of pure functions that map source paths into the backup layout. SplitPath
 * breaks a path on a given separator. BackupDiskPathOf and BackupDiskFolderOf map a file, or a
 * folder's parent, into a BackupDisk tree. JoinPath appends a relative name to a folder.
 * StoredPathOf chooses where a copy lives: the mirror for the newest copy, and a folder named
 * after the task's time for older ones. The separator is passed in, so the Windows and Linux
 * layouts are both checked on any host, and no application object is needed.
 */
#include "catalogue/BackupPaths.h"

#include <QTest>

using namespace quorvel;
using namespace Qt::StringLiterals;

class TestBackupPaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitPath_data();
    void splitPath();
    void backupDiskPathOf_data();
    void backupDiskPathOf();
    void backupDiskFolderOf_data();
    void backupDiskFolderOf();
    void joinPath_data();
    void joinPath();
    void storedPathOf_data();
    void storedPathOf();
};

void TestBackupPaths::splitPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QStringList>("components");
    const QChar back = QLatin1Char('\\');
    const QChar slash = QLatin1Char('/');
    // A drive letter stays a component of its own, and a single trailing separator adds no empty
    // component.
    QTest::newRow("drive folder") << "D:\\Docs\\Work" << back << QStringList{"D:", "Docs", "Work"};
    QTest::newRow("trailing separator")
        << "D:\\Docs\\Work\\" << back << QStringList{"D:", "Docs", "Work"};
    QTest::newRow("drive root") << "D:\\" << back << QStringList{"D:"};
    // Each leading separator gives an empty component, so the two backslashes before the server
    // name give two empty strings. On Linux, "/" gives just one empty component.
    QTest::newRow("network share")
        << "\\\\server\\share" << back << QStringList{"", "", "server", "share"};
    // An empty path gives an empty list, not a list holding one empty string.
    QTest::newRow("empty") << "" << back << QStringList{};
    QTest::newRow("linux absolute") << "/home/u/a" << slash << QStringList{"", "home", "u", "a"};
    QTest::newRow("linux root") << "/" << slash << QStringList{""};
    // A backslash is an ordinary character in a Linux name.
    QTest::newRow("backslash in linux name")
        << "/home/a\\b" << slash << QStringList{"", "home", "a\\b"};
}

void TestBackupPaths::splitPath() {
    QFETCH(QString, path);
    QFETCH(QChar, separator);
    QFETCH(QStringList, components);
    QCOMPARE(SplitPath(path, separator), components);
}

void TestBackupPaths::backupDiskPathOf_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("expected");
    const QChar back = QLatin1Char('\\');
    const QChar slash = QLatin1Char('/');
    // The drive's letter joins BackupDisk without its colon and is upper-cased, so d: becomes
    // BackupDiskD.
    QTest::newRow("drive file") << "D:\\Docs\\Work\\sub\\a.txt" << back
                                << "BackupDiskD\\Docs\\Work\\sub\\a.txt";
    QTest::newRow("lower-case drive") << "d:\\x.txt" << back << "BackupDiskD\\x.txt";
    // The leading empty component of a Linux path leaves BackupDisk followed directly by the
    // absolute path.
    QTest::newRow("linux file") << "/home/u/a.txt" << slash << "BackupDisk/home/u/a.txt";
    QTest::newRow("linux top-level file") << "/a.txt" << slash << "BackupDisk/a.txt";
    // A doubled separator is kept as it is, while a trailing one is dropped.
    QTest::newRow("doubled separator") << "/home//a.txt" << slash << "BackupDisk/home//a.txt";
    QTest::newRow("trailing separator") << "/home/u/" << slash << "BackupDisk/home/u";
    QTest::newRow("no separator") << "a.txt" << slash << "BackupDiskA/";
    QTest::newRow("empty") << "" << slash << "";
}

void TestBackupPaths::backupDiskPathOf() {
    QFETCH(QString, path);
    QFETCH(QChar, separator);
    QFETCH(QString, expected);
    QCOMPARE(BackupDiskPathOf(path, separator), expected);
}

void TestBackupPaths::backupDiskFolderOf_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("expected");
    const QChar back = QLatin1Char('\\');
    const QChar slash = QLatin1Char('/');
    // A folder maps to its parent with a trailing separator, so D:\Docs\Work gives
    // BackupDiskD\Docs\. A top-level folder or the root gives the bare BackupDisk folder.
    QTest::newRow("drive folder") << "D:\\Docs\\Work" << back << "BackupDiskD\\Docs\\";
    QTest::newRow("drive only") << "D:" << back << "BackupDiskD\\";
    QTest::newRow("empty") << "" << back << "";
    QTest::newRow("linux folder") << "/home/u/docs" << slash << "BackupDisk/home/u/";
    QTest::newRow("linux trailing separator") << "/home/u/docs/" << slash << "BackupDisk/home/u/";
    QTest::newRow("linux top-level folder") << "/home" << slash << "BackupDisk/";
    QTest::newRow("linux root") << "/" << slash << "BackupDisk/";
}

void TestBackupPaths::backupDiskFolderOf() {
    QFETCH(QString, folder);
    QFETCH(QChar, separator);
    QFETCH(QString, expected);
    QCOMPARE(BackupDiskFolderOf(folder, separator), expected);
}

void TestBackupPaths::joinPath_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Exactly one separator ends up between the folder and the name, whether or not the folder
    // already ends in one.
    QTest::newRow("root") << "/"
                          << "a"
                          << "/a";
    QTest::newRow("folder") << "/x"
                            << "a"
                            << "/x/a";
    QTest::newRow("folder with separator") << "/x/"
                                           << "a"
                                           << "/x/a";
    // The name may hold several components; it is appended whole.
    QTest::newRow("nested name") << "/mnt/t"
                                 << "BackupDisk/home/u"
                                 << "/mnt/t/BackupDisk/home/u";
}

void TestBackupPaths::joinPath() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(JoinPath(folder, name), expected);
}

void TestBackupPaths::storedPathOf_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("newest");
    QTest::addColumn<QString>("backupTime");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("newest in the mirror") << u"/home/u/a.txt"_s << true << u"2026-01-02 03:04:05"_s << u"BackupDisk/home/u/a.txt"_s;
    // Older copies sit under the versions folder in a subfolder named for the task's time, with
    // colons turned into dots, so 03:04:05 becomes 03.04.05.
    QTest::newRow("older below its task") << u"/home/u/a.txt"_s << false << u"2026-01-02 03:04:05"_s << u"Quorvel.Versions/2026-01-02 03.04.05/BackupDisk/home/u/a.txt"_s;
    // Unpadded fields in the catalogue's time are zero-padded, so 3:4:5 becomes 03.04.05.
    QTest::newRow("short catalogue text") << u"/a"_s << false << u"2026-1-2 3:4:5"_s << u"Quorvel.Versions/2026-01-02 03.04.05/BackupDisk/a"_s;
    // A time that cannot be read gives an empty path.
    QTest::newRow("no task time") << u"/a"_s << false << u"garbage"_s << QString();
    // clang-format on
}

void TestBackupPaths::storedPathOf() {
    QFETCH(QString, path);
    QFETCH(bool, newest);
    QFETCH(QString, backupTime);
    QFETCH(QString, expected);
    QCOMPARE(StoredPathOf(path, newest, backupTime), expected);
}

QTEST_APPLESS_MAIN(TestBackupPaths)
#include "tst_backuppaths.moc"
