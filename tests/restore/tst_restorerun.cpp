#include "RecordingProgressView.h"
#include "ScriptedPrompts.h"
#include "TestFolder.h"
#include "TestVolumes.h"
#include "catalogue/BackupPaths.h"
#include "engine/TextForms.h"
#include "platform/CopyFileAt.h"
#include "restore/RestoreDestination.h"
#include "restore/RestorePaths.h"
#include "restore/RestoreRun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;
using test::FakeVolumeTable;

namespace {

const QDateTime kCopyTime = QDateTime::fromString("2021-03-04 05:06:07", "yyyy-MM-dd HH:mm:ss");

void Put(const QString& path, const QByteArray& content, const QDateTime& mtime = kCopyTime) {
    QDir().mkpath(QFileInfo(path).path());
    test::WriteAll(path, content);
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = mtime.toSecsSinceEpoch();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

void Link(const QString& target, const QString& at) {
    QDir().mkpath(QFileInfo(at).path());
    QVERIFY(QFile::link(target, at));
}

qint64 Mtime(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_mtim.tv_sec) : -1;
}

bool IsRegular(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Files of a folder whose names are those of a copy's temporary file.
QStringList Leftovers(const QString& folder) {
    QStringList found;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (IsCopyTemporaryName(name.toUtf8()))
            found.append(name);
    return found;
}

// Backup disks stand in as folders of a temporary directory, known to a
// made-up volume table; the run restores from them as from real disks.
struct Bench {
    QTemporaryDir root;
    FakeVolumeTable volumes;
    test::RecordingProgressView view;
    test::ScriptedPrompts prompts;
    bool stop = false;
    int summaryShown = 0;
    std::function<void()> onPump;
    RestoreEnvironment environment{{view, prompts, volumes, nullptr, {}, {}}, stop, nullptr, {}};

    Bench() {
        environment.pump = [this] {
            if (onPump)
                onPump();
        };
        environment.sleep = [](int) {};
        environment.showSummaryView = [this] { ++summaryShown; };
    }
    QString Path(const QString& relative) const { return root.path() + "/" + relative; }
    // A disk with a serial, mounted at a folder of its own.
    QString Disk(quint32 serial, bool mounted = true) {
        const QString mount = Path(QString("disk%1").arg(serial, 8, 16, QChar('0')));
        QDir().mkpath(mount);
        if (mounted)
            volumes.Add({mount, DriveKind::Fixed, serial});
        return mount;
    }
    // The copy a backup to mount + "/q/" made of source.
    RestoreFile Copy(const QString& mount, const QString& source, const QByteArray& content) {
        const QString destDir = mount + "/q/";
        RestoreFile file{source,
                         destDir + BackupDiskPathOf(source),
                         source.left(source.lastIndexOf('/')),
                         destDir,
                         content.size(),
                         QString(),
                         QByteArray()};
        Put(file.StoredPath, content);
        return file;
    }
    static RevertInfoReady Entry(quint32 serial, int number, const QString& mount,
                                 const QList<RestoreFile>& files) {
        return {serial, number, mount, files, {}};
    }
    RevertFileInfo Run(RestoreQueue& queue, RestorePlace place, const QString& folder = {}) {
        return RunRestore(environment, queue, place, folder);
    }
};

} // namespace

class TestRestoreRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void targetPaths_data();
    void targetPaths();
    void overwriteQuestionAsAMessageBox_data();
    void overwriteQuestionAsAMessageBox();
    void chosenFolderKeepsEveryFileInside();
    void chosenFolderMustBeAbsolute();
    void originalPlaceFollowsNoLinkBelowTheSourceFolder();
    void overwriteAnswers_data();
    void overwriteAnswers();
    void missingSourceDrive_data();
    void missingSourceDrive();
    void insertDiskQuestion_data();
    void insertDiskQuestion();
    void stopDuringTheSecondOfThreeDisks();
    void failureReasons_data();
    void failureReasons();
    void restoreDestination_data();
    void restoreDestination();
};

void TestRestoreRun::targetPaths_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("absolute"); // restorable to its own place
    QTest::addColumn<bool>("below");    // restorable under a folder

    QTest::newRow("windows form") << "D:\\Restore\\"
                                  << "C:\\Docs\\a.txt"
                                  << "\\"
                                  << "D:\\Restore\\DiskC\\Docs\\a.txt" << false << true;
    QTest::newRow("letter kept as found") << "/r/"
                                          << "c:/x/y"
                                          << "/"
                                          << "/r/Diskc/x/y" << false << true;
    QTest::newRow("absolute") << "/r/"
                              << "/home/u/a.txt"
                              << "/"
                              << "/r/Disk/home/u/a.txt" << true << true;
    QTest::newRow("file at the root") << "/r/"
                                      << "/a"
                                      << "/"
                                      << "/r/Disk/a" << true << true;
    QTest::newRow("parent") << "/r/"
                            << "/home/../../a"
                            << "/"
                            << "/r/Disk/home/../../a" << false << false;
    QTest::newRow("dot") << "/r/"
                         << "/home/./a"
                         << "/"
                         << "/r/Disk/home/./a" << false << false;
    QTest::newRow("empty component") << "/r/"
                                     << "/home//a"
                                     << "/"
                                     << "/r/Disk/home//a" << false << false;
    QTest::newRow("no file name") << "/r/"
                                  << "/home/u/"
                                  << "/"
                                  << "/r/Disk/home/u" << false << false;
    QTest::newRow("NUL") << "/r/" << QString("/x") + QChar(0) + "/a"
                         << "/" << QString("/r/Disk/x") + QChar(0) + "/a" << false << false;
    QTest::newRow("leading parent") << "/r/"
                                    << "../a"
                                    << "/"
                                    << "/r/Disk./a" << false << false;
    QTest::newRow("empty") << "/r/"
                           << ""
                           << "/"
                           << "/r/Disk" << false << false;
}

void TestRestoreRun::targetPaths() {
    QFETCH(QString, base);
    QFETCH(QString, source);
    QFETCH(QString, separator);
    QFETCH(QString, target);
    QFETCH(bool, absolute);
    QFETCH(bool, below);
    const QChar sep = separator.at(0);
    QCOMPARE(RestoreTargetPath(base, source, sep), target);
    QCOMPARE(RestorableComponents(source, true, sep).has_value(), absolute);
    QCOMPARE(RestorableComponents(source, false, sep).has_value(), below);
}

namespace {

// Prompts that show only message boxes, so the overwrite question is one.
class MessageBoxesOnly final : public Prompts {
public:
    PromptButton answer = NoButton;
    PromptRequest asked;
    PromptButton ShowMessage(const PromptRequest& request) override {
        asked = request;
        return answer;
    }
    QString ChooseFolder(const QString&, const QString&) override { return {}; }
    bool ChooseNewTarget(bool, QString&) override { return false; }
};

} // namespace

void TestRestoreRun::overwriteQuestionAsAMessageBox_data() {
    QTest::addColumn<int>("pressed");
    QTest::addColumn<int>("answer");
    for (const PromptButton button : {Yes, YesToAll, No, NoToAll})
        QTest::addRow("%d", int(button)) << int(button) << int(button);
    // Escape or the close box.
    QTest::newRow("dismissed") << int(NoButton) << int(No);
    QTest::newRow("cancelled") << int(Cancel) << int(No);
}

void TestRestoreRun::overwriteQuestionAsAMessageBox() {
    QFETCH(int, pressed);
    QFETCH(int, answer);
    MessageBoxesOnly prompts;
    prompts.answer = PromptButton(pressed);
    QCOMPARE(int(prompts.AskYesOrNo("提示", "/r/a 已存在!是否覆盖?")), answer);
    QCOMPARE(prompts.asked.caption, QString("提示"));
    QCOMPARE(prompts.asked.text, QString("/r/a 已存在!是否覆盖?"));
    QCOMPARE(prompts.asked.buttons, Yes | YesToAll | No | NoToAll);
}

void TestRestoreRun::chosenFolderKeepsEveryFileInside() {
    Bench bench;
    const QString disk = bench.Disk(0x11112222);
    const QString base = bench.Path("out"); // no "/" at its end
    const QString outside = bench.Path("outside");
    QDir().mkpath(outside);
    Put(outside + "/precious.txt", "precious");

    QList<RestoreFile> files;
    files << bench.Copy(disk, "/home/u/a.txt", "content a");
    // Paths a foreign catalogue may hold, each with a copy where a reader
    // that took the path as it reads would find one.
    for (const QString& odd :
         {QString("/home/u/../../../../escape.txt"), QString("/home/./u/c.txt"),
          QString("/home//d.txt"), QString("/home/u/n") + QChar(0) + "/e.txt"}) {
        const QString stored = disk + "/q/" + BackupDiskPathOf(odd);
        Put(QDir::cleanPath(QString(stored).remove(QChar(0))), "x");
        files << RestoreFile{odd, stored, "/home/u", disk + "/q/", 1, QString(), QByteArray()};
    }
    // Links planted at a folder and at a file of the target.
    Link(outside, base + "/Disk/home/u/linked");
    files << bench.Copy(disk, "/home/u/linked/f.txt", "content f");
    Link(outside + "/precious.txt", base + "/Disk/home/u/link.txt");
    files << bench.Copy(disk, "/home/u/link.txt", "content link");
    // Links on the backup disk: at a folder, and at the copy itself.
    Put(bench.Path("elsewhere/g.txt"), "content g");
    Link(bench.Path("elsewhere"), disk + "/q/BackupDisk/home/u/sub");
    files << RestoreFile{"/home/u/sub/g.txt",
                         disk + "/q/BackupDisk/home/u/sub/g.txt",
                         "/home/u",
                         disk + "/q/",
                         9,
                         QString(),
                         QByteArray()};
    Link(bench.Path("elsewhere/g.txt"), disk + "/q/BackupDisk/home/u/h.txt");
    files << RestoreFile{
        "/home/u/h.txt", disk + "/q/BackupDisk/home/u/h.txt", "/home/u", disk + "/q/", 9, QString(),
        QByteArray()};
    // A copy whose size is not the recorded one.
    RestoreFile changed = bench.Copy(disk, "/home/u/size.txt", "123456");
    changed.Size = 5;
    files << changed;

    RestoreQueue queue{Bench::Entry(0x11112222, 1, disk, files)};
    bench.prompts.setNextAnswer(Yes); // replace what stands at link.txt
    const RevertFileInfo info = bench.Run(queue, RestorePlace::ChosenFolder, base);

    const QString inside = base + "/Disk/home/u/";
    QCOMPARE(test::ReadAll(inside + "a.txt"), QByteArray("content a"));
    QCOMPARE(Mtime(inside + "a.txt"), kCopyTime.toSecsSinceEpoch());
    // The link itself was replaced by the restored file; what it named is untouched.
    QVERIFY(IsRegular(inside + "link.txt"));
    QCOMPARE(test::ReadAll(inside + "link.txt"), QByteArray("content link"));
    QCOMPARE(test::ReadAll(outside + "/precious.txt"), QByteArray("precious"));
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"precious.txt"});
    QCOMPARE(QDir(bench.root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{"disk11112222", "elsewhere", "out", "outside"}));
    QVERIFY(!QFileInfo::exists(inside + "size.txt"));
    QVERIFY(!QFileInfo::exists(inside + "sub/g.txt"));
    QVERIFY(!QFileInfo::exists(inside + "h.txt"));
    QVERIFY(Leftovers(inside).isEmpty());
    QCOMPARE(bench.prompts.yesOrNoAsked(), QStringList{inside + "link.txt 已存在!是否覆盖?"});

    QCOMPARE(info.RestoredCount, 2);
    QCOMPARE(info.RestoredBytes, quint64(9 + 12));
    QStringList failed;
    for (int i = 1; i < files.size(); ++i)
        if (files[i].SourcePath != "/home/u/link.txt")
            failed.append(RestoreTargetPath(base + "/", files[i].SourcePath));
    QCOMPARE(info.FailedFiles, failed);
    QVERIFY(info.CancelledFiles.isEmpty());
    // Each failed file with its reason, in the style of the backup's lines.
    const QString refused = "备份记录中的路径不能安全恢复";
    const QStringList reasons{refused,
                              refused,
                              refused,
                              refused,
                              "恢复位置不能使用：路径中有符号链接或不是文件夹的项目",
                              "备份磁盘上的路径中有符号链接或不是文件夹的项目",
                              "备份磁盘上的副本是符号链接",
                              "副本大小与记录不符（记录 5 字节，实际 6 字节）"};
    QCOMPARE(info.FailedReasons, reasons);
    QStringList summary{"本次恢复成功 2 个文件", "恢复文件的总长度为 " + SizeText(21),
                        QString(26, '-'), "未能恢复的有下列文件:"};
    for (int i = 0; i < failed.size(); ++i)
        summary << "  " + LogText(failed[i]) << "    原因：" + reasons[i];
    QCOMPARE(RestoreSummaryLines(info), summary);
    QVERIFY(bench.view.lines.contains("文件恢复失败 " + LogText(failed[3])));
    const qsizetype sizeLine = bench.view.lines.indexOf("文件恢复失败 " + failed[7]);
    QVERIFY(sizeLine >= 0);
    QCOMPARE(bench.view.lines.value(sizeLine + 1), "    原因：" + reasons[7]);
    QVERIFY(bench.view.lines.contains("成功恢复文件 " + inside + "a.txt"));
    QCOMPARE(bench.view.overall, 2);
    QCOMPARE(bench.view.maximum, files.size());
    QCOMPARE(bench.summaryShown, 1);
    QVERIFY(queue.isEmpty());
}

void TestRestoreRun::chosenFolderMustBeAbsolute() {
    Bench bench;
    const QString disk = bench.Disk(0x11112222);
    RestoreQueue queue{
        Bench::Entry(0x11112222, 1, disk, {bench.Copy(disk, "/home/u/a.txt", "content a")})};
    const QString before = QDir::currentPath();
    QDir::setCurrent(bench.Path(""));
    const RevertFileInfo info = bench.Run(queue, RestorePlace::ChosenFolder, "");
    QDir::setCurrent(before);
    QCOMPARE(info.FailedFiles, QStringList{"Disk/home/u/a.txt"});
    QCOMPARE(info.FailedReasons, QStringList{"恢复位置不是绝对路径"});
    QVERIFY(!QFileInfo::exists(bench.Path("Disk")));
}

void TestRestoreRun::originalPlaceFollowsNoLinkBelowTheSourceFolder() {
    Bench bench;
    const QString disk = bench.Disk(0x11112222);
    // The source folder is reached through a link, as a home folder may be;
    // below it no link is followed.
    QDir().mkpath(bench.Path("real/src"));
    Link(bench.Path("real"), bench.Path("home"));
    const QString source = bench.Path("home/src");
    Put(bench.Path("outside/keep.txt"), "keep");
    Link(bench.Path("outside"), source + "/planted");

    RestoreFile kept = bench.Copy(disk, source + "/sub/a.txt", "content a");
    kept.SourceFolder = source;
    RestoreFile planted = bench.Copy(disk, source + "/planted/keep.txt", "replaced");
    planted.SourceFolder = source;
    RestoreQueue queue{Bench::Entry(0x11112222, 1, disk, {kept, planted})};
    const RevertFileInfo info = bench.Run(queue, RestorePlace::Original);

    QCOMPARE(test::ReadAll(bench.Path("real/src/sub/a.txt")), QByteArray("content a"));
    QCOMPARE(test::ReadAll(bench.Path("outside/keep.txt")), QByteArray("keep"));
    QCOMPARE(info.RestoredCount, 1);
    QCOMPARE(info.FailedFiles, QStringList{planted.SourcePath});
    QVERIFY(bench.prompts.yesOrNoAsked().isEmpty());
}

void TestRestoreRun::overwriteAnswers_data() {
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("replaced");
    QTest::addColumn<QStringList>("cancelled");

    QTest::newRow("yes to all, on every disk")
        << QList<int>{YesToAll} << QStringList{"x1", "x2", "x3"} << QStringList{};
    QTest::newRow("no to all, on every disk")
        << QList<int>{NoToAll} << QStringList{} << QStringList{"x1", "x2", "x3"};
    QTest::newRow("a dismissed question counts as no")
        << QList<int>{Cancel, Yes, NoButton} << QStringList{"x2"} << QStringList{"x1", "x3"};
}

void TestRestoreRun::overwriteAnswers() {
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, replaced);
    QFETCH(QStringList, cancelled);
    Bench bench;
    const QString one = bench.Disk(0x10000001);
    const QString two = bench.Disk(0x20000002);
    const QString base = bench.Path("out/");
    auto source = [](const QString& name) { return "/s/" + name; };
    auto target = [&](const QString& name) { return base + "Disk/s/" + name; };
    for (const char* name : {"x1", "x2", "x3"})
        Put(target(name), "old", QDateTime::currentDateTime());
    RestoreQueue queue{Bench::Entry(0x10000001, 1, one,
                                    {bench.Copy(one, source("x1"), "new x1"),
                                     bench.Copy(one, source("n1"), "new n1"),
                                     bench.Copy(one, source("x2"), "new x2")}),
                       Bench::Entry(0x20000002, 2, two, {bench.Copy(two, source("x3"), "new x3")})};
    for (const int answer : answers)
        bench.prompts.setNextAnswer(PromptButton(answer));

    const RevertFileInfo info = bench.Run(queue, RestorePlace::ChosenFolder, base);

    QCOMPARE(bench.prompts.yesOrNoAsked().size(), answers.size());
    QCOMPARE(bench.prompts.unexpected(), 0);
    QCOMPARE(test::ReadAll(target("n1")), QByteArray("new n1"));
    for (const char* name : {"x1", "x2", "x3"}) {
        const QByteArray expected = replaced.contains(name) ? "new " + QByteArray(name) : "old";
        QCOMPARE(test::ReadAll(target(name)), expected);
    }
    QCOMPARE(info.RestoredCount, 1 + replaced.size());
    // Left-out files are listed by source path, shown by target path.
    QStringList sources;
    for (const QString& name : cancelled) {
        sources.append(source(name));
        QVERIFY(bench.view.lines.contains("放弃恢复文件 " + target(name)));
    }
    QCOMPARE(info.CancelledFiles, sources);
    QVERIFY(info.FailedFiles.isEmpty());
    QVERIFY(Leftovers(base + "Disk/s").isEmpty());
    if (!cancelled.isEmpty()) {
        QStringList listed{QString(26, '-'), "取消恢复的有下列文件:"};
        for (const QString& path : sources)
            listed.append("  " + path);
        QCOMPARE(RestoreSummaryLines(info).mid(2), listed);
    }
}

void TestRestoreRun::missingSourceDrive_data() {
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QString>("folder"); // answer to the folder chooser, "-" for none asked
    QTest::addColumn<bool>("placed");

    QTest::newRow("no new place") << QList<int>{No} << "-" << false;
    QTest::newRow("a new place") << QList<int>{Yes} << "new" << true;
    QTest::newRow("no folder chosen") << QList<int>{Yes} << "" << false;
}

void TestRestoreRun::missingSourceDrive() {
    QFETCH(QList<int>, answers);
    QFETCH(QString, folder);
    QFETCH(bool, placed);
    Bench bench;
    const QString disk = bench.Disk(0x11112222);
    // A removable-media folder that is not mounted: the drive is missing.
    const QString media = "/media/qv-restore-test/NOT-HERE/";
    const QString present = bench.Path("src/p.txt");
    RestoreQueue queue{Bench::Entry(0x11112222, 1, disk,
                                    {bench.Copy(disk, media + "a.txt", "content a"),
                                     bench.Copy(disk, present, "content p"),
                                     bench.Copy(disk, media + "b.txt", "content b")})};
    for (const int answer : answers)
        bench.prompts.setNextAnswer(PromptButton(answer));
    if (folder != "-")
        bench.prompts.setNextFolder(folder.isEmpty() ? folder : bench.Path(folder));

    const RevertFileInfo info = bench.Run(queue, RestorePlace::Original);

    // One question a run.
    QCOMPARE(bench.prompts.asked().size(), 1);
    QCOMPARE(bench.prompts.asked()[0].text, QString("源位置不存在\a\n是否选择新的恢复位置?"));
    QCOMPARE(bench.prompts.asked()[0].buttons, Yes | No);
    QCOMPARE(bench.prompts.folderPrompts(),
             folder == "-" ? QStringList{} : QStringList{"请选择恢复文件夹:"});
    QCOMPARE(test::ReadAll(present), QByteArray("content p"));
    if (placed) {
        const QString base = bench.Path("new/Disk") + media;
        QCOMPARE(test::ReadAll(base + "a.txt"), QByteArray("content a"));
        QCOMPARE(test::ReadAll(base + "b.txt"), QByteArray("content b"));
        QCOMPARE(info.RestoredCount, 3);
        QVERIFY(info.CancelledFiles.isEmpty());
    } else {
        QCOMPARE(info.RestoredCount, 1);
        QCOMPARE(info.CancelledFiles, (QStringList{media + "a.txt", media + "b.txt"}));
        QVERIFY(bench.view.lines.contains("放弃恢复文件 " + media + "b.txt"));
        QVERIFY(info.NoNewPlace);
    }
    QVERIFY(!QFileInfo::exists(media));
}

void TestRestoreRun::insertDiskQuestion_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("staleMount"); // found at another place when chosen
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<int>("restored");

    QTest::newRow("by number, inserted")
        << 3 << false << QList<int>{Retry} << QStringList{"请插入编号为0003的磁盘"} << 1;
    QTest::newRow("by serial, given up") << 0 << false << QList<int>{Cancel}
                                         << QStringList{"请插入磁盘序列号为 1234-ABCD 的磁盘"} << 0;
    QTest::newRow("still missing, then given up")
        << 2 << false << QList<int>{Retry, Cancel}
        << QStringList{"请插入编号为0002的磁盘", "请插入编号为0002的磁盘"} << 0;
    QTest::newRow("moved since it was chosen") << 1 << true << QList<int>{} << QStringList{} << 1;
}

void TestRestoreRun::insertDiskQuestion() {
    QFETCH(int, number);
    QFETCH(bool, staleMount);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, questions);
    QFETCH(int, restored);
    Bench bench;
    const quint32 serial = 0x1234ABCD;
    const QString disk = bench.Disk(serial, staleMount);
    const QString stale = bench.Path("was-here");
    QDir().mkpath(stale);
    RestoreQueue queue{Bench::Entry(serial, number, staleMount ? stale : QString(),
                                    {bench.Copy(disk, "/s/a.txt", "content a")}),
                       Bench::Entry(0x55556666, 5, QString(), {})};
    for (const int answer : answers)
        bench.prompts.setNextAnswer(PromptButton(answer));
    // The user inserts the disk when asked, when the first answer is Retry.
    const bool inserts = answers.size() == 1 && answers[0] == Retry;
    bench.prompts.whileAsking = [&](const PromptRequest& request) {
        if (inserts && request.text.contains("0003"))
            bench.volumes.Add({disk, DriveKind::Fixed, serial});
    };
    // The second disk is never inserted.
    bench.prompts.setNextAnswer(Cancel);

    const RevertFileInfo info = bench.Run(queue, RestorePlace::ChosenFolder, bench.Path("out/"));

    QStringList asked;
    for (const PromptRequest& request : bench.prompts.asked()) {
        QCOMPARE(request.caption, QString("提示"));
        QCOMPARE(request.buttons, Retry | Cancel);
        asked.append(request.text);
    }
    QCOMPARE(asked, questions + QStringList{"请插入编号为0005的磁盘"});
    QCOMPARE(info.RestoredCount, restored);
    QCOMPARE(QFileInfo::exists(bench.Path("out/Disk/s/a.txt")), restored == 1);
    // A disk given up is skipped silently.
    QVERIFY(info.FailedFiles.isEmpty());
    QVERIFY(info.CancelledFiles.isEmpty());
    QVERIFY(queue.isEmpty());
}

void TestRestoreRun::stopDuringTheSecondOfThreeDisks() {
    Bench bench;
    const QString one = bench.Disk(0x10000001);
    const QString two = bench.Disk(0x20000002);
    const QString three = bench.Disk(0x30000003);
    const QString base = bench.Path("out/");
    const QByteArray large(12 << 20, 'L');
    Put(base + "Disk/s/large.bin", "the old large file");
    RestoreQueue queue{
        Bench::Entry(0x10000001, 1, one,
                     {bench.Copy(one, "/s/a", "a"), bench.Copy(one, "/s/b", "bb")}),
        Bench::Entry(0x20000002, 2, two,
                     {bench.Copy(two, "/s/c", "ccc"), bench.Copy(two, "/s/large.bin", large),
                      bench.Copy(two, "/s/d", "dddd")}),
        Bench::Entry(0x30000003, 3, QString(), {bench.Copy(three, "/s/e", "eeeee")})};
    bench.prompts.setNextAnswer(Yes);
    // The stop button, pressed while the large file is on its way.
    bench.onPump = [&] {
        if (bench.view.fileName == base + "Disk/s/large.bin")
            bench.stop = true;
    };

    const RevertFileInfo info = bench.Run(queue, RestorePlace::ChosenFolder, base);

    QCOMPARE(info.RestoredCount, 3);
    QCOMPARE(info.RestoredBytes, quint64(6));
    QCOMPARE(info.FailedFiles, QStringList{base + "Disk/s/large.bin"});
    QVERIFY(bench.view.lines.contains("文件恢复失败,用户中止 " + base + "Disk/s/large.bin"));
    // Nothing half-written: the file it was about to replace is whole.
    QCOMPARE(test::ReadAll(base + "Disk/s/large.bin"), QByteArray("the old large file"));
    QVERIFY(Leftovers(base + "Disk/s").isEmpty());
    QVERIFY(!QFileInfo::exists(base + "Disk/s/d"));
    // The third disk stays queued and was not asked for.
    QCOMPARE(queue.size(), 1);
    QCOMPARE(queue[0].VolumeSerial, 0x30000003u);
    QVERIFY(bench.prompts.asked().isEmpty());
    QCOMPARE(
        RestoreSummaryLines(info),
        (QStringList{"本次恢复成功 3 个文件", "恢复文件的总长度为 " + SizeText(6), QString(26, '-'),
                     "未能恢复的有下列文件:", "  " + base + "Disk/s/large.bin"}));
    QCOMPARE(bench.summaryShown, 1);
}

// Reasons that need a disk of their own: a restore folder that fills up,
// a copy that is gone from the backup disk.
void TestRestoreRun::failureReasons_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("restore folder full") << "full"
                                         << "磁盘空间不足";
    QTest::newRow("copy missing on the disk") << "missing"
                                              << "副本不存在";
    QTest::newRow("copy is a folder") << "folder"
                                      << "备份磁盘上的副本不是普通文件";
}

void TestRestoreRun::failureReasons() {
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    Bench bench;
    const QString disk = bench.Disk(0x11112222);
    std::unique_ptr<test::TestVolume> small;
    QString base = bench.Path("out");
    RestoreFile file = bench.Copy(disk, "/home/u/big.bin", QByteArray(2 << 20, 'x'));
    if (fault == "full") {
        REQUIRE_VOLUME(test::TestVolume::Kind::Tmpfs);
        small = test::TestVolume::Tmpfs(1);
        QVERIFY(small);
        base = small->mountPoint();
    } else if (fault == "missing") {
        QVERIFY(QFile::remove(file.StoredPath));
    } else {
        QVERIFY(QFile::remove(file.StoredPath));
        QVERIFY(QDir().mkpath(file.StoredPath));
    }
    RestoreQueue queue{Bench::Entry(0x11112222, 1, disk, {file})};
    const RevertFileInfo info = bench.Run(queue, RestorePlace::ChosenFolder, base);
    const QString target = RestoreTargetPath(base + "/", file.SourcePath);
    QCOMPARE(info.FailedFiles, QStringList{target});
    QCOMPARE(info.FailedReasons, QStringList{reason});
    QVERIFY(RestoreSummaryLines(info).endsWith("    原因：" + reason));
    QVERIFY(bench.view.lines.contains("    原因：" + reason));
    QVERIFY(Leftovers(QFileInfo(target).path()).isEmpty());
}

// A restore folder needs to be writable, not on a disk the program knows.
void TestRestoreRun::restoreDestination_data() {
    QTest::addColumn<int>("rootKind"); // -1: "/" is no mount point (a chroot)
    QTest::addColumn<QString>("rootType");
    QTest::addColumn<QString>("folder"); // below the test's folder
    QTest::addColumn<QString>("refusal");
    const QString unknown = "恢复目标磁盘不能正确识别!";
    // clang-format off
    QTest::newRow("chroot") << -1 << "ext4" << "out" << "";
    QTest::newRow("chroot, folder still to be made") << -1 << "ext4" << "new/deeper" << "";
    QTest::newRow("overlay root of a container") << int(DriveKind::Unknown) << "overlay" << "out" << "";
    QTest::newRow("fixed disk") << int(DriveKind::Fixed) << "ext4" << "out" << "";
    QTest::newRow("chroot, below a file") << -1 << "ext4" << "file.txt/sub" << unknown;
    QTest::newRow("kernel filesystem") << int(DriveKind::Unknown) << "proc" << "out" << unknown;
    QTest::newRow("optical disc") << int(DriveKind::CdRom) << "iso9660" << "out" << "不可以选择光盘作为恢复目标!";
    QTest::newRow("RAM disk") << int(DriveKind::RamDisk) << "tmpfs" << "out" << "不可以选择虚拟内存磁盘作为恢复目标!";
    // clang-format on
}

void TestRestoreRun::restoreDestination() {
    QFETCH(int, rootKind);
    QFETCH(QString, rootType);
    QFETCH(QString, folder);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.path() + "/out"));
    test::WriteAll(dir.path() + "/file.txt", "x");
    FakeVolumeTable volumes;
    if (rootKind >= 0)
        volumes.Add({"/", DriveKind(rootKind), 0x1u, {1 << 20, 1 << 30}, rootType});
    const DriveRule rule = RestoreDestinationRule(dir.path() + "/" + folder, volumes);
    QCOMPARE(rule.action, refusal.isEmpty() ? DriveRule::Accept : DriveRule::Refuse);
    QCOMPARE(rule.text, refusal);
}

QTEST_GUILESS_MAIN(TestRestoreRun)
#include "tst_restorerun.moc"
