/*
 * Checks that each platform file action reports the errno of the step that failed, carried in a
 * Result. Each data row pairs an Action with the errno it should give, where 0 means success.
 * Every action runs against a fresh temporary folder that holds one file named "file" containing
 * "a". The test then checks ErrorCode, the result's truth value, and that any failure has
 * non-empty text. Separate tests cover ReadFileStart's byte limit and its errors, and ErrorText
 * reading an exception's message as UTF-8.
 */
#include "TestFolder.h"
#include "platform/ErrorText.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/FolderAccess.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <functional>
#include <stdexcept>

using namespace quorvel;

// The platform's file actions answer why they failed; the errno a caller
// turns into its text must be the one of the step that failed.
class TestFileResults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void actionsAnswerTheirError_data();
    void actionsAnswerTheirError();
    void readFileStartAnswersBytesOrError();
    void exceptionTextIsUtf8();
};

using Action = std::function<Result<void>(const QString& folder)>;
// Registering the std::function type lets whole actions travel through QTest's data columns.
Q_DECLARE_METATYPE(Action)

void TestFileResults::actionsAnswerTheirError_data() {
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("error");
    // file names the file every row starts with, and missing names a path that is never created.
    const auto file = [](const QString& folder) { return folder + QStringLiteral("/file"); };
    const auto missing = [](const QString& folder) { return folder + QStringLiteral("/missing"); };
    // clang-format off
    QTest::newRow("rename a missing file") << Action([=](const QString& f) { return RenameNoReplace(missing(f) + QStringLiteral("/x"), file(f)); }) << ENOENT;
    // "file" already exists, so the no-replace rename must refuse with EEXIST. The next row makes
    // the same setup and expects the replacing rename to succeed over it.
    QTest::newRow("rename never replaces") << Action([=](const QString& f) { test::WriteAll(f + QStringLiteral("/other"), "b"); return RenameNoReplace(f + QStringLiteral("/other"), file(f)); }) << EEXIST;
    QTest::newRow("rename replacing") << Action([=](const QString& f) { test::WriteAll(f + QStringLiteral("/other"), "b"); return RenameReplace(f + QStringLiteral("/other"), file(f)); }) << 0;
    QTest::newRow("delete a missing file") << Action([=](const QString& f) { return DeleteFile(missing(f)); }) << ENOENT;
    // A path component that is a regular file gives ENOTDIR for the folders below it.
    QTest::newRow("folders through a file") << Action([=](const QString& f) { return MakeFolders(file(f) + QStringLiteral("/below")); }) << ENOTDIR;
    // An existing file where the folder should be gives ENOTDIR, not EEXIST.
    QTest::newRow("folders where a file is") << Action([=](const QString& f) { return MakeFolders(file(f)); }) << ENOTDIR;
    QTest::newRow("folders made") << Action([=](const QString& f) { return MakeFolders(f + QStringLiteral("/a/b")); }) << 0;
    // The mode is passed as octal 0600, owner read and write, and the missing parent is what
    // fails.
    QTest::newRow("write into a missing folder") << Action([=](const QString& f) { return WriteFileReplacing(missing(f) + QStringLiteral("/x"), "a", 0600); }) << ENOENT;
    QTest::newRow("copy a missing file") << Action([=](const QString& f) { return CopyFileReplacing(missing(f), file(f)); }) << ENOENT;
    QTest::newRow("writable folder") << Action([=](const QString& f) { return CheckFolderWritable(f); }) << 0;
    QTest::newRow("writable: missing") << Action([=](const QString& f) { return CheckFolderWritable(missing(f)); }) << ENOENT;
    // Checking a file as a folder fails with ENOTDIR, not with a permission error.
    QTest::newRow("writable: a file") << Action([=](const QString& f) { return CheckFolderWritable(file(f)); }) << ENOTDIR;
    // clang-format on
}

void TestFileResults::actionsAnswerTheirError() {
    QFETCH(Action, action);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    test::WriteAll(dir.filePath(QStringLiteral("file")), "a");
    const Result<void> result = action(dir.path());
    // Success rows expect ErrorCode 0 and a true result. Failing rows expect their errno and a
    // false result.
    QCOMPARE(ErrorCode(result), error);
    QCOMPARE(bool(result), error == 0);
    if (!result)
        QVERIFY(!result.error().text().isEmpty());
}

void TestFileResults::readFileStartAnswersBytesOrError() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    test::WriteAll(dir.filePath(QStringLiteral("file")), "abcdef");
    // Asking for 4 of the 6 bytes gives "abcd". Asking for 10 gives all 6 bytes and no error,
    // because reading past the end is not a failure.
    const Result<QByteArray> start = ReadFileStart(dir.filePath(QStringLiteral("file")), 4);
    QVERIFY(start);
    QCOMPARE(*start, QByteArray("abcd"));
    const Result<QByteArray> shorter = ReadFileStart(dir.filePath(QStringLiteral("file")), 10);
    QVERIFY(shorter);
    QCOMPARE(*shorter, QByteArray("abcdef"));
    const Result<QByteArray> missing = ReadFileStart(dir.filePath(QStringLiteral("missing")), 4);
    QVERIFY(!missing);
    QCOMPARE(missing.error().code(), ENOENT);
    // A folder fails with EISDIR rather than reading as empty.
    const Result<QByteArray> folder = ReadFileStart(dir.path(), 4);
    QVERIFY(!folder);
    QCOMPARE(folder.error().code(), EISDIR);
}

void TestFileResults::exceptionTextIsUtf8() {
    // toStdString produces UTF-8 bytes, so ErrorText must decode what() as UTF-8 to give back the
    // same QString.
    const std::runtime_error error(QStringLiteral("备份记录文件“a”正在使用中").toStdString());
    QCOMPARE(ErrorText(error), QStringLiteral("备份记录文件“a”正在使用中"));
}

QTEST_GUILESS_MAIN(TestFileResults)
#include "tst_fileresults.moc"
