#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueStore.h"
#include "engine/CopyControl.h"
#include "engine/TextForms.h"
#include "engine/WindowMessages.h"
#include "gui/ElidedLabel.h"
#include "gui/MainForm.h"
#include "gui/RestoreTreeModel.h"
#include "gui/RestoreTreeView.h"
#include "gui/RestoreView.h"
#include "gui/TreeSelectDlg.h"
#include "platform/Volumes.h"
#include "restore/RestorePaths.h"
#include "support/ConsoleFixture.h"
#include "support/CatalogueRows.h"
#include "support/FakeClock.h"
#include "support/RecordingNotifier.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/TestVolumes.h"

#include "BackupBench.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

using namespace quorvel;
using namespace quorvel::test;
using quorvel::test::FakeClock;
using quorvel::test::FakeVolumeTable;
using quorvel::test::ReadAll;
using quorvel::test::ScriptedPrompts;
using quorvel::test::TestProgramFolder;
using quorvel::test::TestVolume;

namespace {

// A console over its own program folder, created, with the test's clock,
// popups and volumes and a tray host.
struct Console : ConsoleFixture {
    explicit Console(const VolumeTable& volumes = SystemVolumes())
        : ConsoleFixture({.clock = true, .notifier = true, .trayNoBrowser = true}, volumes) {
        Start();
        clock.now = QDateTime(QDate(2024, 6, 3), QTime(9, 30));
    }

    TRestoreView& view() const { return *RestoreView(form); }
    QStringList memo(const QPlainTextEdit* memo) const {
        return memo->toPlainText().split(QLatin1Char('\n'));
    }
};

// Runs check on the tree dialog once it is up, while "选择恢复源" is clicked.
void WithTreeDialog(Console& console, const std::function<void(TTreeSelectDlg&)>& check) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        TTreeSelectDlg* dialog = TreeSelectDialog(console.form);
        if (WaitForModal(dialog)) {
            seen = true;
            check(*dialog);
        }
        if (dialog->isVisible())
            dialog->reject(); // a failed check leaves the dialog open
    });
    QTest::mouseClick(console.view().ButtonSelectRevertFile(), Qt::LeftButton);
    QVERIFY(seen);
}

QModelIndex IndexOf(const TTreeSelectDlg& dialog, const QString& path) {
    const RestoreNodeId node = dialog.Model()->Tree().FindPath(path);
    if (node == kNoRestoreNode)
        return {};
    return dialog.Model()->IndexOf(node);
}

void ClickBox(TTreeSelectDlg& dialog, const QString& path) {
    RestoreTreeView* view = dialog.TreeViewSelect();
    const QModelIndex index = IndexOf(dialog, path);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->CheckBoxRect(index).center());
}

// Backups as the catalogue and a real disk hold them: copies written below
// target folders on a mounted ext4 volume, with their catalogue rows, and
// rows of a second disk that is not mounted.
struct BackedUp {
    std::unique_ptr<TestVolume> disk;
    QTemporaryDir home;
    QString source; // the backup source folder
    test::CatalogueRows rows;
    static constexpr quint32 kAwaySerial = 0x00000001u; // below any serial of the disk

    bool Make() {
        disk = TestVolume::Ext4(64);
        source = home.path() + "/文档";
        return disk != nullptr && disk->serial() > kAwaySerial;
    }
    QString Target(const QString& name) const { return disk->mountPoint() + "/" + name + "/"; }
    // A task of the mounted disk that copied the given files into target.
    void Task(int number, const QString& time, const QString& target) const {
        rows.AddTask(number, time, disk->serial(), source, target);
    }
    // One recorded copy of source/relative, written onto the disk unless
    // the task's target is not there.
    void Copy(int task, const QString& target, const QString& relative,
              const QByteArray& content) const {
        const QString path = source + "/" + relative;
        const qsizetype slash = relative.lastIndexOf('/');
        rows.AddFile(task, "/" + relative.left(slash + 1), relative.mid(slash + 1), content.size());
        if (target.startsWith(disk->mountPoint())) {
            const QString copy = target + BackupDiskPathOf(path);
            QDir().mkpath(copy.left(copy.lastIndexOf('/')));
            test::WriteAll(copy, content);
        }
    }
};

} // namespace

class TestRestoreConsole : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void chooseThenRestoreFromTheRestoreView();
    void nothingTickedEmptiesThePlan();
    void restoreFolderFollowsTheDriveRule_data();
    void restoreFolderFollowsTheDriveRule();
    void stopDuringARestore();
};

void TestRestoreConsole::cleanup() {
    BackupStop = false;
    RestoreStop = false;
}

// The whole road through the window: the tree shows each file once (a file
// of three backups too), a folder ticked with the mouse takes its files
// along and keeps its tick when one of them is unticked; OK plans by disk
// (the memo by serial, the queue with the mounted disk first); "立即恢复"
// runs from the view although the view put the window into Editing, and
// the summary view shows the run's lines.
void TestRestoreConsole::chooseThenRestoreFromTheRestoreView() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    Console console;
    TMainForm& form = console.form;
    BackedUp backed;
    QVERIFY(backed.Make());
    const QString s = backed.source;
    // report.txt was backed up three times, last into b3.
    backed.Task(1, "2024-01-01 10:00:00", backed.Target("b1"));
    backed.Task(2, "2024-03-03 10:00:00", backed.Target("b3"));
    backed.Task(3, "2024-02-02 10:00:00", backed.Target("b2"));
    backed.rows.AddTask(4, "2024-02-02 11:00:00", BackedUp::kAwaySerial, s, "/media/gone/backup/");
    backed.Copy(1, backed.Target("b1"), "report.txt", QByteArray(100, '1'));
    backed.Copy(2, backed.Target("b3"), "report.txt", QByteArray(300, '3'));
    backed.Copy(3, backed.Target("b2"), "report.txt", QByteArray(200, '2'));
    backed.Copy(1, backed.Target("b1"), "sub/a.dat", QByteArray(1000, 'a'));
    backed.Copy(1, backed.Target("b1"), "sub/b.dat", QByteArray(2000, 'b'));
    backed.Copy(1, backed.Target("b1"), "keep.txt", QByteArray(50, 'k'));
    backed.Copy(4, "/media/gone/backup/", "away.txt", QByteArray(70, 'w'));
    backed.rows.AddDisk(1, backed.disk->serial());
    backed.rows.AddDisk(2, BackedUp::kAwaySerial);
    // What is at the source now: only keep.txt, changed since.
    QVERIFY(QDir().mkpath(s));
    test::WriteAll(s + "/keep.txt", "changed");

    Settings(form).isTop = true;
    RestoreStayOnTop(form);
    console.mainMenuItem("数据恢复(&R)")->trigger();
    QCOMPARE(form.State(), Editing);
    QCOMPARE(console.currentView(), QStringLiteral("Panel5"));
    QVERIFY(!console.view().ButtonRevert()->isEnabled());

    WithTreeDialog(console, [&](TTreeSelectDlg& dialog) {
        // Out of the dialog's way while it is open.
        QVERIFY(!(form.windowFlags() & Qt::WindowStaysOnTopHint));
        // Asked again while it is showing: nothing happens.
        console.view().ButtonSelectRevertFileClick();
        const QModelIndex folder = IndexOf(dialog, s);
        QVERIFY(folder.isValid());
        QStringList shown;
        for (int row = 0; row < dialog.Model()->rowCount(folder); ++row)
            shown.append(dialog.Model()->index(row, 0, folder).data().toString());
        QCOMPARE(shown, QStringList({"sub", "away.txt", "keep.txt", "report.txt"}));
        QCOMPARE(dialog.Model()->Tree().DisplayText(dialog.Model()->NodeOf(IndexOf(dialog, "/"))),
                 QStringLiteral("/"));

        dialog.TreeViewSelect()->expandAll();
        ClickBox(dialog, s);
        ClickBox(dialog, s + "/sub/b.dat");
        QCOMPARE(IndexOf(dialog, s).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(IndexOf(dialog, s + "/sub").data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
    });
    QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);

    const QString mount = backed.disk->mountPoint();
    QCOMPARE(console.memo(console.view().MemoRevertDisk()),
             QStringList({"磁盘编号0002\t目前没有连接在系统中",
                          "\t请准备出此磁盘，并按照系统指示插入", "\t系统将在此磁盘恢复 1 个文件",
                          "磁盘编号0001\t目前连接在系统中,盘符为" + mount,
                          "\t系统将在此磁盘恢复 3 个文件"}));
    const RestoreQueue& queue = PendingRestore(form);
    QCOMPARE(queue.size(), 2);
    QCOMPARE(queue[0].VolumeSerial, backed.disk->serial());
    QCOMPARE(queue[0].DriveLetter, mount);
    QStringList planned;
    for (const RestoreFile& file : queue[0].Files)
        planned.append(file.SourcePath);
    QCOMPARE(planned, QStringList({s + "/sub/a.dat", s + "/keep.txt", s + "/report.txt"}));
    QCOMPARE(queue[1].VolumeSerial, BackedUp::kAwaySerial);
    QVERIFY(console.view().ButtonRevert()->isEnabled());
    QCOMPARE(form.State(), Editing);

    // keep.txt exists: 全不; the disk that is not mounted: Cancel.
    console.prompts.setNextAnswer(NoToAll);
    console.prompts.setNextAnswer(Cancel);
    QStringList during;
    console.prompts.whileAsking = [&](const PromptRequest&) {
        during.append(QStringLiteral("%1 %2 %3 %4 %5")
                          .arg(form.State())
                          .arg(console.currentView(), StopButton(form)->text())
                          .arg(TrayBackupAction(form)->isEnabled())
                          .arg(console.menusEnabled()));
    };
    QTest::mouseClick(console.view().ButtonRevert(), Qt::LeftButton);

    QCOMPARE(during, QStringList(2, "2 Panel9 中止恢复(&S) 0 0"));
    QCOMPARE(console.prompts.yesOrNoAsked(), QStringList{s + "/keep.txt 已存在!是否覆盖?"});
    QCOMPARE(console.prompts.asked().size(), 1);
    QCOMPARE(console.prompts.asked().first().text, QStringLiteral("请插入编号为0002的磁盘"));
    QCOMPARE(console.currentView(), QStringLiteral("Panel10"));
    QCOMPARE(console.memo(MemoCollect(form)),
             QStringList({"本次恢复成功 2 个文件", "恢复文件的总长度为 " + SizeText(1300),
                          QString(26, '-'), "取消恢复的有下列文件:", "  " + s + "/keep.txt"}));
    QCOMPARE(ReadAll(s + "/report.txt"), QByteArray(300, '3'));
    QCOMPARE(ReadAll(s + "/sub/a.dat"), QByteArray(1000, 'a'));
    QCOMPARE(ReadAll(s + "/keep.txt"), QByteArray("changed"));
    QVERIFY(!QFile::exists(s + "/sub/b.dat"));
    QVERIFY(PendingRestore(form).isEmpty());

    QCOMPARE(form.State(), Idle);
    QCOMPARE(form.TrayIconIndex(), 0);
    QVERIFY(console.menusEnabled());
    QVERIFY(TrayBackupAction(form)->isEnabled());
    QCOMPARE(form.TrayHint(), QStringLiteral("数据增量备份系统(空闲)"));
}

// From the tray this time: with nothing ticked, OK after an earlier plan
// leaves "未选择要恢复的数据", no queue and "立即恢复" off; Cancel changes
// nothing. An empty catalogue gives an empty tree.
void TestRestoreConsole::nothingTickedEmptiesThePlan() {
    Console console;
    TMainForm& form = console.form;
    console.menuItem(TrayMenu(form), "数据恢复(&R)")->trigger();
    QCOMPARE(console.currentView(), QStringLiteral("Panel5"));
    WithTreeDialog(console, [&](TTreeSelectDlg& dialog) {
        QCOMPARE(dialog.Model()->rowCount(), 0);
        QTest::mouseClick(dialog.CancelBtn(), Qt::LeftButton);
    });
    QCOMPARE(console.view().MemoRevertDisk()->toPlainText(), QString());

    PendingRestore(form).append(RevertInfoReady{});
    console.view().ButtonRevert()->setEnabled(true);
    console.view().MemoRevertDisk()->setPlainText("an earlier plan");
    WithTreeDialog(console, [&](TTreeSelectDlg& dialog) {
        QTest::mouseClick(dialog.CancelBtn(), Qt::LeftButton);
    });
    QCOMPARE(console.view().MemoRevertDisk()->toPlainText(), QStringLiteral("an earlier plan"));
    QCOMPARE(PendingRestore(form).size(), 1);
    QVERIFY(console.view().ButtonRevert()->isEnabled());

    WithTreeDialog(console, [&](TTreeSelectDlg& dialog) {
        QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
    });
    QCOMPARE(console.memo(console.view().MemoRevertDisk()),
             QStringList({"2024-06-03 09:30:00\t开始搜索树", "未选择要恢复的数据"}));
    QVERIFY(PendingRestore(form).isEmpty());
    QVERIFY(!console.view().ButtonRevert()->isEnabled());
    QCOMPARE(console.prompts.unexpected(), 0);
}

void TestRestoreConsole::restoreFolderFollowsTheDriveRule_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("fixed") << "/data/restore"
                           << "/data/restore/" << QString();
    QTest::newRow("removable") << "/media/ann/usb"
                               << "/media/ann/usb/" << QString();
    QTest::newRow("network") << "/mnt/share/x"
                             << "/mnt/share/x/" << QString();
    QTest::newRow("RAM disk") << "/run/ram/x"
                              << "/srv/old/"
                              << "不可以选择虚拟内存磁盘作为恢复目标!";
    QTest::newRow("CD-ROM") << "/media/cdrom"
                            << "/srv/old/"
                            << "不可以选择光盘作为恢复目标!";
    // A folder on a volume that cannot be told (a chroot, a container's
    // overlay) will do when it can be written: here "/" is the nearest folder.
    QTest::newRow("no volume, writable") << "/nowhere/x"
                                         << "/nowhere/x/" << QString();
    QTest::newRow("cancelled") << QString() << "/srv/old/" << QString();
}

// "浏览文件夹": the chooser starts at the field's folder; the restore rule
// of the chosen folder's drive decides; "立即恢复" keeps its state.
void TestRestoreConsole::restoreFolderFollowsTheDriveRule() {
    QFETCH(QString, chosen);
    QFETCH(QString, field);
    QFETCH(QString, refusal);
    FakeVolumeTable volumes;
    volumes.Add({"/data", DriveKind::Fixed, 0x11u});
    volumes.Add({"/srv", DriveKind::Fixed, 0x12u});
    volumes.Add({"/media/ann/usb", DriveKind::Removable, 0x13u});
    volumes.Add({"/mnt/share", DriveKind::Remote, 0x14u});
    volumes.Add({"/run/ram", DriveKind::RamDisk, 0x15u});
    volumes.Add({"/media/cdrom", DriveKind::CdRom, 0x16u});
    Console console(volumes);
    TMainForm& form = console.form;
    form.MMR_RevertClick();
    TRestoreView& view = console.view();
    view.EditRevertPath()->setText("/srv/old/");
    view.RadioButtonRevert2()->setChecked(true);
    for (const bool enabled : {false, true}) {
        view.ButtonRevert()->setEnabled(enabled);
        console.prompts.setNextFolder(chosen);
        QTest::mouseClick(view.ButtonSelectRevertPath(), Qt::LeftButton);
        QCOMPARE(view.EditRevertPath()->text(), field);
        QCOMPARE(view.ButtonRevert()->isEnabled(), enabled);
        view.EditRevertPath()->setText("/srv/old/");
    }
    QCOMPARE(console.prompts.folderPrompts(), QStringList(2, "选择恢复目的地："));
    if (refusal.isEmpty()) {
        QCOMPARE(console.prompts.asked().size(), 0);
    } else {
        QCOMPARE(console.prompts.asked().size(), 2);
        QCOMPARE(console.prompts.asked().last().text, refusal);
        QCOMPARE(console.prompts.asked().last().caption, QStringLiteral("提示"));
        QCOMPARE(console.prompts.asked().last().icon, PromptIcon::Error);
    }
}

// The stop button of a restore: the copy in progress is given up and
// reported, no further file or disk is started, the summary shows what was
// done, and the disk not reached stays queued.
void TestRestoreConsole::stopDuringARestore() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    Console console;
    TMainForm& form = console.form;
    BackedUp backed;
    QVERIFY(backed.Make());
    const QString s = backed.source;
    backed.Task(1, "2024-01-01 10:00:00", backed.Target("backup"));
    backed.rows.AddTask(2, "2024-01-01 11:00:00", BackedUp::kAwaySerial, s, "/media/gone/");
    QByteArray big(16 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    backed.Copy(1, backed.Target("backup"), "a.txt", "first");
    backed.Copy(1, backed.Target("backup"), "big.bin", big);
    backed.Copy(1, backed.Target("backup"), "z.txt", "last");
    backed.Copy(2, "/media/gone/", "away.txt", "away");
    backed.rows.AddDisk(1, backed.disk->serial());

    form.MMR_RevertClick();
    WithTreeDialog(console, [&](TTreeSelectDlg& dialog) {
        dialog.Model()->SetSubtreeChecked(IndexOf(dialog, s), true);
        QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
    });
    QCOMPARE(PendingRestore(form).size(), 2);
    // To a chosen folder this time.
    QTemporaryDir restored;
    const QString base = restored.path() + "/";
    // (The folder first: choosing the place without one turns "立即恢复" off.)
    console.view().EditRevertPath()->setText(base);
    console.view().RadioButtonRevert2()->setChecked(true);
    QVERIFY(console.view().ButtonRevert()->isEnabled());

    // The stop button is pressed while the big file is being copied.
    struct StopOnProgress : QObject {
        TMainForm* form = nullptr;
        QStringList seen;
        bool eventFilter(QObject*, QEvent* event) override {
            // The small file reports only its end (100).
            if (event->type() == QEvent::Type(MSG_FILE_PROGRESS) &&
                static_cast<WindowMessage*>(event)->lParam() < 100 &&
                StopButton(*form)->isEnabled()) {
                seen.append(LabelFileName(*form)->FullText());
                QTest::mouseClick(StopButton(*form), Qt::LeftButton);
            }
            return false;
        }
    } stopper;
    stopper.form = &form;
    form.installEventFilter(&stopper);
    QTest::mouseClick(console.view().ButtonRevert(), Qt::LeftButton);
    form.removeEventFilter(&stopper);

    const QString target = RestoreTargetPath(base, s + "/big.bin");
    QCOMPARE(stopper.seen, QStringList{target});
    QVERIFY(RestoreStop);
    QVERIFY(!StopButton(form)->isEnabled());
    const QStringList lines = ProgressListLines(form);
    QVERIFY2(lines.contains("文件恢复失败,用户中止 " + target), qPrintable(lines.join('\n')));
    QCOMPARE(console.memo(MemoCollect(form)),
             QStringList({"本次恢复成功 1 个文件", "恢复文件的总长度为 " + SizeText(5),
                          QString(26, '-'), "未能恢复的有下列文件:", "  " + target}));
    QCOMPARE(ReadAll(RestoreTargetPath(base, s + "/a.txt")), QByteArray("first"));
    QVERIFY(!QFile::exists(target));
    QVERIFY(!QFile::exists(RestoreTargetPath(base, s + "/z.txt")));
    QVERIFY(test::FilesBelow(restored.path()).size() == 1); // no temporary file left
    QCOMPARE(PendingRestore(form).size(), 1);
    QCOMPARE(PendingRestore(form).first().VolumeSerial, BackedUp::kAwaySerial);
    QCOMPARE(console.prompts.asked().size(), 0);
    QCOMPARE(form.State(), Idle);
}

QTEST_MAIN(TestRestoreConsole)
#include "tst_restoreconsole.moc"
