/*
 * Tests the log helpers. WriteWorkLogFile and WriteDebugLog each append one entry to their own
 * file in the program folder, turning every line feed into CR LF and ending the entry with CR LF,
 * and keeping group and other users out. EncodeLogEntry and DecodeLogLines turn entries into bytes
 * of a named codeset and back. WriteWorkLog writes an entry and also shows it on a progress view,
 * while AppendProgressLine trims a shown list to its latest 21 lines. Each test runs in a program
 * folder of its own, given by TestProgramFolder.
 */
#include "RecordingProgressView.h"
#include "engine/ProgressView.h"
#include "engine/WorkLog.h"
#include "platform/PathCodec.h"
#include "platform/ProgramFolder.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;
using quorvel::test::ReadAll;
using quorvel::test::TestProgramFolder;
using quorvel::test::WriteAll;

namespace {

using RecordingView = test::RecordingProgressView;

using Writer = void (*)(const QString&);

} // namespace

// Lets the QTest data columns below hold a plain function pointer, which QFETCH needs.
Q_DECLARE_METATYPE(Writer)

class Test_worklog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writersAppendToTheirOwnFile_data();
    void writersAppendToTheirOwnFile();
    void entryLineEndings_data();
    void entryLineEndings();
    void unwritableFolderDropsEntry_data();
    void unwritableFolderDropsEntry();
    void encodeLogEntry_data();
    void encodeLogEntry();
    void writeWorkLogAlsoShowsTheLine();
    void progressListKeepsLatest21Lines();
    void workLogReadsBackItsLines_data();
    void workLogReadsBackItsLines();
};

void Test_worklog::writersAppendToTheirOwnFile_data() {
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("otherName");

    // The rows swap the two names so that each writer is also checked to leave the other writer's
    // file absent.
    QTest::newRow("work log") << Writer(&WriteWorkLogFile) << QStringLiteral("QuorvelBackup.log")
                              << QStringLiteral("QuorvelDebug.log");
    QTest::newRow("debug log") << Writer(&WriteDebugLog) << QStringLiteral("QuorvelDebug.log")
                               << QStringLiteral("QuorvelBackup.log");
}

void Test_worklog::writersAppendToTheirOwnFile() {
    QFETCH(Writer, writer);
    QFETCH(QString, name);
    QFETCH(QString, otherName);

    TestProgramFolder folder;
    const QString log = folder.file(name);
    // The log must start absent, so the first write below is the one that creates it.
    QVERIFY(!QFileInfo::exists(log));

    // No header and no byte-order mark: the file starts with the first entry.
    writer(QStringLiteral("开始备份"));
    QCOMPARE(ReadAll(log), QByteArray("开始备份\r\n"));

    // The earlier entry must still be there, and the inner line feed is written as CR LF.
    writer(QStringLiteral("备份时间: \n2024-01-02 03:04:05"));
    QCOMPARE(ReadAll(log), QByteArray("开始备份\r\n备份时间: \r\n2024-01-02 03:04:05\r\n"));

    QVERIFY(!QFileInfo::exists(folder.file(otherName)));
    // NoDotAndDotDot with AllEntries lists everything but the two dot entries, so writing left no
    // other file beside the log.
    QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{name});
    // The log names what the catalogue names: only its owner may read it,
    // also when an older version made it readable for others.
    QCOMPARE(QFileInfo(log).permissions() & 0x0077, QFileDevice::Permissions{});
    // 0x6644 is ReadOwner, WriteOwner, ReadUser, WriteUser, ReadGroup and ReadOther. After one
    // more append, the group and other bits in the 0x0077 mask must be gone again.
    QVERIFY(QFile::setPermissions(log, QFileDevice::Permissions(0x6644)));
    writer(QStringLiteral("再一条"));
    QCOMPARE(QFileInfo(log).permissions() & 0x0077, QFileDevice::Permissions{});
}

void Test_worklog::entryLineEndings_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");

    // A carriage return is written as it is, each line feed becomes CR LF, and every entry gets
    // one closing CR LF, so an empty entry is only CR LF.
    QTest::newRow("plain") << QStringLiteral("abc") << QByteArray("abc\r\n");
    QTest::newRow("empty entry") << QString() << QByteArray("\r\n");
    QTest::newRow("line feed inside") << QStringLiteral("备份时间: \n2024-01-02 03:04:05")
                                      << QByteArray("备份时间: \r\n2024-01-02 03:04:05\r\n");
    QTest::newRow("trailing line feed") << QStringLiteral("x\n") << QByteArray("x\r\n\r\n");
    QTest::newRow("blank lines") << QStringLiteral("\n\n") << QByteArray("\r\n\r\n\r\n");
    // Traced: 'a', the kept '\r', then '\n' becomes "\r\n", then 'b', then the closing "\r\n".
    QTest::newRow("carriage return kept") << QStringLiteral("a\r\nb") << QByteArray("a\r\r\nb\r\n");
    QTest::newRow("lone carriage return") << QStringLiteral("a\rb") << QByteArray("a\rb\r\n");
    // A file name that is not UTF-8 keeps its own bytes in a UTF-8 locale.
    QTest::newRow("raw bytes of a file name")
        << QStringLiteral("复制 ") + DecodePath("\xC4\xE3\xBA\xC3.txt")
        << QByteArray("复制 \xC4\xE3\xBA\xC3.txt\r\n");
}

void Test_worklog::entryLineEndings() {
    QFETCH(QString, text);
    QFETCH(QByteArray, written);

    TestProgramFolder folder;
    WriteWorkLogFile(text);
    // Only the work log is read back here, through kWorkLogName.
    QCOMPARE(ReadAll(folder.file(QString::fromLatin1(kWorkLogName))), written);
}

void Test_worklog::unwritableFolderDropsEntry_data() {
    QTest::addColumn<QString>("setup");

    // Tests run as root, which writes through permission bits; these folders
    // fail for every user.
    QTest::newRow("folder under a regular file") << QStringLiteral("under-file");
    // QTemporaryDir makes the folder and remove() deletes it, so the path is known but no longer
    // exists.
    QTest::newRow("removed folder") << QStringLiteral("removed");
    // Folders named like both logs sit where the files would go, so neither file can be opened.
    QTest::newRow("log name taken by a folder") << QStringLiteral("log-is-folder");
}

void Test_worklog::unwritableFolderDropsEntry() {
    QFETCH(QString, setup);

    // The other setups then point the program folder elsewhere with SetProgramFolder.
    TestProgramFolder base; // restores the program folder afterwards
    QString folder;
    if (setup == QLatin1String("under-file")) {
        WriteAll(base.file(QStringLiteral("plain")), "content");
        // A path beneath a regular file can never be opened as a folder.
        folder = base.file(QStringLiteral("plain/sub"));
    } else if (setup == QLatin1String("removed")) {
        QTemporaryDir gone;
        folder = gone.path();
        QVERIFY(gone.remove());
    } else {
        QVERIFY(QDir(base.path()).mkdir(QString::fromLatin1(kWorkLogName)));
        QVERIFY(QDir(base.path()).mkdir(QString::fromLatin1(kDebugLogName)));
        folder = base.path();
    }
    // Every writer below now aims at the failing folder. They must return without stopping the
    // test.
    SetProgramFolder(folder);

    WriteWorkLogFile(QStringLiteral("lost"));
    WriteDebugLog(QStringLiteral("lost"));
    RecordingView view;
    // A failed file write still leaves the line shown on the view.
    WriteWorkLog(view, QStringLiteral("shown"));
    QCOMPARE(view.lines, QStringList{QStringLiteral("shown")});

    const QString workLog = ProgramFolder() + QLatin1String(kWorkLogName);
    const QString debugLog = ProgramFolder() + QLatin1String(kDebugLogName);
    if (setup == QLatin1String("log-is-folder")) {
        // The blocking folders are left as they were, not replaced by files.
        QVERIFY(QFileInfo(workLog).isDir());
        QVERIFY(QFileInfo(debugLog).isDir());
    } else {
        QVERIFY(!QFileInfo::exists(workLog));
        QVERIFY(!QFileInfo::exists(debugLog));
        QVERIFY(!QFileInfo::exists(folder)); // the folder is not made on the way
    }
    // The regular file that stands in the path keeps its content.
    if (setup == QLatin1String("under-file"))
        QCOMPARE(ReadAll(base.file(QStringLiteral("plain"))), QByteArray("content"));
}

void Test_worklog::encodeLogEntry_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("codeset");
    QTest::addColumn<QByteArray>("bytes");

    // GBK is matched in any letter case. Text that GBK cannot hold becomes one '?' each, and line
    // feeds and carriage returns follow the same rules as the file writer.
    QTest::newRow("gbk chinese") << QStringLiteral("备份") << QByteArray("GBK")
                                 << QByteArray("\xB1\xB8\xB7\xDD\r\n");
    QTest::newRow("gbk lower-case name")
        << QStringLiteral("备份") << QByteArray("gbk") << QByteArray("\xB1\xB8\xB7\xDD\r\n");
    QTest::newRow("gbk line feed")
        << QStringLiteral("备\n份") << QByteArray("GBK") << QByteArray("\xB1\xB8\r\n\xB7\xDD\r\n");
    QTest::newRow("gbk carriage return kept")
        << QStringLiteral("a\r\nb") << QByteArray("GBK") << QByteArray("a\r\r\nb\r\n");
    // The emoji is two UTF-16 units but gives a single '?', so "a😀b" becomes "a?b".
    QTest::newRow("gbk cannot write emoji")
        << QStringLiteral("a😀b备") << QByteArray("GBK") << QByteArray("a?b\xB1\xB8\r\n");
    QTest::newRow("gbk cannot write at the end")
        << QStringLiteral("备😀") << QByteArray("GBK") << QByteArray("\xB1\xB8?\r\n");
    // The raw byte that DecodePath carried has no GBK form and becomes '?'.
    QTest::newRow("gbk raw byte of a file name")
        << DecodePath("x\xFFy") << QByteArray("GBK") << QByteArray("x?y\r\n");
    // Longer than the conversion buffer: the output comes in several pieces.
    QTest::newRow("gbk long entry")
        << QString(1500, QChar(u'备')) + QStringLiteral("😀z") << QByteArray("GBK")
        << QByteArray("\xB1\xB8").repeated(1500) + QByteArray("?z\r\n");

    const QByteArray utf8("备份 \xF0\x9F\x98\x80\r\n");
    const QString text = QStringLiteral("备份 😀");
    QTest::newRow("utf-8") << text << QByteArray("UTF-8") << utf8;
    QTest::newRow("utf8 spelled without dash") << text << QByteArray("utf8") << utf8;
    // The codeset named by the C locale, an empty name and an unknown name all get the same UTF-8
    // bytes as "UTF-8".
    QTest::newRow("C locale ascii") << text << QByteArray("ANSI_X3.4-1968") << utf8;
    QTest::newRow("empty codeset") << text << QByteArray() << utf8;
    QTest::newRow("unknown codeset") << text << QByteArray("NO-SUCH-CHARSET") << utf8;
}

void Test_worklog::encodeLogEntry() {
    QFETCH(QString, text);
    QFETCH(QByteArray, codeset);
    QFETCH(QByteArray, bytes);

    QCOMPARE(EncodeLogEntry(text, codeset), bytes);
}

void Test_worklog::writeWorkLogAlsoShowsTheLine() {
    TestProgramFolder folder;
    RecordingView view;

    WriteWorkLog(view, QStringLiteral("第一行"));
    // The view gets the text with its line feed as given, while the file gets CR LF.
    WriteWorkLog(view, QStringLiteral("备份时间: \n2024-01-02 03:04:05"));

    QCOMPARE(view.lines, (QStringList{QStringLiteral("第一行"),
                                      QStringLiteral("备份时间: \n2024-01-02 03:04:05")}));
    QCOMPARE(ReadAll(folder.file(QString::fromLatin1(kWorkLogName))),
             QByteArray("第一行\r\n备份时间: \r\n2024-01-02 03:04:05\r\n"));
    // WriteWorkLog does not touch the debug log.
    QVERIFY(!QFileInfo::exists(folder.file(QString::fromLatin1(kDebugLogName))));
}

void Test_worklog::progressListKeepsLatest21Lines() {
    QStringList lines;
    for (int i = 1; i <= 25; ++i) {
        // Each call appends the line and then drops lines from the front once more than 21 are
        // held.
        AppendProgressLine(lines, QString::number(i));
        QCOMPARE(lines.size(), qMin(i, 21));
        // For example, at i = 25 the first kept line is 25 - 20 = 5; before i = 22 it is still 1.
        QCOMPARE(lines.first(), QString::number(qMax(1, i - 20)));
        QCOMPARE(lines.last(), QString::number(i));
    }
    QStringList expected;
    for (int i = 5; i <= 25; ++i)
        expected.append(QString::number(i));
    QCOMPARE(lines, expected);
}


// The round trip is checked in both a single-byte-per-ASCII Unicode codeset and GBK.
void Test_worklog::workLogReadsBackItsLines_data() {
    QTest::addColumn<QByteArray>("codeset");
    QTest::newRow("UTF-8") << QByteArray("UTF-8");
    QTest::newRow("GBK") << QByteArray("GBK");
}

void Test_worklog::workLogReadsBackItsLines() {
    QFETCH(QByteArray, codeset);
    // An entry with a line feed gives two lines; the file's own CR LF are gone.
    const QByteArray bytes = EncodeLogEntry(QStringLiteral("本次成功备份 2 个文件"), codeset) +
                             EncodeLogEntry(QStringLiteral("备份时间: \n2024-01-02 03:04:05"), codeset);
    // Decoding with the same codeset gives back three lines with no CR LF left in them.
    QCOMPARE(DecodeLogLines(bytes, codeset),
             QStringList({QStringLiteral("本次成功备份 2 个文件"), QStringLiteral("备份时间: "),
                          QStringLiteral("2024-01-02 03:04:05")}));

    TestProgramFolder folder;
    // With no work log file present, reading gives an empty list.
    QCOMPARE(ReadWorkLogLines(), QStringList());
    WriteWorkLogFile(QStringLiteral("文件备份开始"));
    WriteWorkLogFile(QStringLiteral("a\nb"));
    // Lines written by WriteWorkLogFile come back through ReadWorkLogLines, the inner line feed
    // again splitting one entry into two lines.
    QCOMPARE(ReadWorkLogLines(),
             QStringList({QStringLiteral("文件备份开始"), QStringLiteral("a"), QStringLiteral("b")}));
}

// Runs the tests with a core application only, since nothing here opens a window.
QTEST_GUILESS_MAIN(Test_worklog)
#include "tst_worklog.moc"
