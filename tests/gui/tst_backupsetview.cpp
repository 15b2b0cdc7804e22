/*
 * Exercises the backup-set properties view of MainForm through a Console fixture that opens it.
 * The fixture's scripted prompts supply the folder each picker returns and the Yes/No answers, and
 * they record every message shown. Tests load a stored set from the settings, walk the tab order,
 * and apply changes, checking the stored source list, target folder, strategy and target volume
 * serial. They cover refusals that must leave rows and the Apply button unchanged, the
 * per-drive-kind rules for sources and targets, confirmation before deleting, and when Apply is
 * enabled. Volume kinds and serials come either from the system's volumes or from a
 * FakeVolumeTable filled in by the test.
 */
#include "CatalogueFixture.h"
#include "ScriptedPrompts.h"
#include "TestFolder.h"
#include "TestVolumes.h"
#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueStore.h"
#include "config/SettingsStore.h"
#include "engine/FolderChoice.h"
#include "gui/BackupSetView.h"
#include "gui/MainForm.h"
#include "support/ConsoleFixture.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace quorvel;
using namespace quorvel::test;
using test::FakeVolumeTable;
using test::ScriptedPrompts;
using test::TestVolume;

namespace {

// A console over its own program folder, with the volumes a test chooses.
struct Console : ConsoleFixture {
    // Starts the fixture and opens the properties view at once, so view() is usable straight after
    // construction; the volume table is the system's unless a test passes a fake one.
    explicit Console(const VolumeTable& volumes = SystemVolumes()) : ConsoleFixture({}, volumes) {
        Start();
        form.MMB_PropertiesClick();
    }
    // Dereferences BackupSetView(form) without a check, so it relies on the view having been
    // opened by the constructor or a later MMB_PropertiesClick.
    TBackupSetView& view() { return *BackupSetView(form); }
    // Queues the folder the next folder picker returns, then presses add; every drive check and
    // prompt for that folder runs inside the click.
    void AddSource(const QString& folder) {
        prompts.setNextFolder(folder);
        view().ButtonAddDirClick();
    }
    void ChooseTarget(const QString& folder) {
        prompts.setNextFolder(folder);
        view().ButtonSelectBackupPathClick();
    }
    // Encodes each entry as ">" for enabled or "<" for disabled followed by its path, the same
    // markers the stored string uses, e.g. ">/srv/data|</srv/docs|".
    QStringList Rows() {
        QStringList rows;
        for (const SourceEntry& entry : view().Entries())
            rows.append((entry.enabled ? ">" : "<") + entry.path);
        return rows;
    }
    // Text of the latest prompt; the drive-rule tests expect it to be empty when nothing was
    // asked.
    QString LastMessage() { return lastAsked().text; }
};

} // namespace

class TestBackupSetView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadsTheStoredSet();
    void tabGoesTopToBottom();
    void applyStoresTheSetAndTheTargetSerial();
    void targetWithoutSerialKeepsTheOldOne();
    void failedStoreKeepsApplyOn();
    void sourceWithABarIsRefused();
    void refusalsLeaveTheViewAsItWas_data();
    void refusalsLeaveTheViewAsItWas();
    void driveRulesForSources_data();
    void driveRulesForSources();
    void ramDiskSourceIsRefused();
    void folderThatIsNotLocalIsRefused();
    void rootFolderStaysAsSlash();
    void deleteAsksFirst();
    void applyButtonNeedsRowsAndATarget();
};

void TestBackupSetView::loadsTheStoredSet() {
    Console console;
    // The settings are changed after the view opened, so MMB_PropertiesClick is called again to
    // reload it. Mode 4 must yield the hourly description below.
    Settings(console.form).asSourceDirectory = ">/srv/data|</srv/docs|";
    Settings(console.form).asDestinationDirectory = "/mnt/target/";
    Settings(console.form).strategy.mode = 4;
    console.form.MMB_PropertiesClick();
    QCOMPARE(console.Rows(), (QStringList{">/srv/data", "</srv/docs"}));
    QCOMPARE(console.view().EditSelectBackupPath()->text(), QString("/mnt/target/"));
    QCOMPARE(console.view().MemoSelectBackupMode()->toPlainText(),
             QString("备份策略描述:\n  每小时 00分定时备份"));
    // Loading alone is not a change, so Apply stays off; Delete stays off because no row is
    // selected yet.
    QVERIFY(!console.view().ButtonApply()->isEnabled());
    QVERIFY(!console.view().ButtonDelDir()->isEnabled());
    QCOMPARE(console.form.State(), Editing);
}

// Tab walks the view's controls as they read: top to bottom, the list first.
void TestBackupSetView::tabGoesTopToBottom() {
    Console console;
    console.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console.form));
    TBackupSetView& view = console.view();
    QList<QWidget*> reached;
    QWidget* widget = &view;
    // The focus chain is walked for at most 200 steps so the loop ends even if the chain never
    // returns to the view. Each tab-focusable descendant is recorded once, in the order it is
    // reached.
    for (int step = 0; step < 200; ++step) {
        widget = widget->nextInFocusChain();
        if (widget == &view)
            break;
        if (view.isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) &&
            !reached.contains(widget))
            reached.append(widget);
    }
    QVERIFY(reached.size() >= 6);
    QCOMPARE(reached.first(), static_cast<QWidget*>(view.ListViewSource()));
    QCOMPARE(reached.last(), static_cast<QWidget*>(view.ButtonApply()));
    // Each reached widget's top, mapped into the view's coordinates, must not lie above the
    // previous one's; the failure text names the pair out of order.
    for (qsizetype i = 1; i < reached.size(); ++i)
        QVERIFY2(reached[i]->mapTo(&view, QPoint()).y() >=
                     reached[i - 1]->mapTo(&view, QPoint()).y(),
                 qPrintable(reached[i]->objectName() + " before " + reached[i - 1]->objectName()));
}

// Applying stores sources, target, strategy and the serial of the real
// volume the target lies on.
void TestBackupSetView::applyStoresTheSetAndTheTargetSerial() {
    REQUIRE_VOLUME(TestVolume::Kind::Ext4);
    auto volume = TestVolume::Ext4(16);
    QVERIFY(volume);
    QTemporaryDir sources;
    QDir(sources.path()).mkpath("a");
    QDir(sources.path()).mkpath("b");
    Console console;
    console.AddSource(sources.path() + "/a");
    // The trailing slash of "/b/" must be dropped in the stored list, while the target is stored
    // with a trailing slash added.
    console.AddSource(sources.path() + "/b/");
    console.ChooseTarget(volume->mountPoint() + "/backup");
    console.view().editStrategy.mode = 1;
    QVERIFY(console.view().ButtonApply()->isEnabled());
    console.view().ButtonApplyClick();
    // unexpected() counts prompts the script had no answer for; zero means applying asked nothing.
    QCOMPARE(console.prompts.unexpected(), 0);
    QVERIFY(!console.view().ButtonApply()->isEnabled());

    BackupProperties stored;
    QVERIFY(LoadSettings(stored));
    QCOMPARE(stored.asSourceDirectory, ">" + sources.path() + "/a|>" + sources.path() + "/b|");
    QCOMPARE(stored.asDestinationDirectory, volume->mountPoint() + "/backup/");
    // The serial stored is the one reported for the real volume that holds the target folder.
    QCOMPARE(quint32(stored.DestinationSerialNumber), volume->serial());
    QCOMPARE(stored.strategy.mode, 1);
}

void TestBackupSetView::targetWithoutSerialKeepsTheOldOne() {
    FakeVolumeTable volumes;
    // The target's volume reports serial 0, so applying keeps the serial already in the settings
    // and shows exactly one warning.
    volumes.Add({"/", DriveKind::Fixed, 0x11111111u});
    volumes.Add({"/srv/blank", DriveKind::Fixed, 0u});
    Console console(volumes);
    Settings(console.form).DestinationSerialNumber = 0x5555;
    console.AddSource("/home/ann/docs");
    console.ChooseTarget("/srv/blank/backup/");
    console.view().ButtonApplyClick();
    BackupProperties stored;
    QVERIFY(LoadSettings(stored));
    QCOMPARE(stored.DestinationSerialNumber, 0x5555);
    QCOMPARE(stored.asDestinationDirectory, QString("/srv/blank/backup/"));
    // Kept, but the user learns that backups will not find this disk.
    QCOMPARE(console.prompts.asked().size(), 1);
    const PromptRequest warned = console.prompts.asked().first();
    QCOMPARE(warned.caption, QString("提示"));
    QCOMPARE(warned.icon, PromptIcon::Warning);
    QVERIFY2(warned.text.contains("序列号"), qPrintable(warned.text));
    // U+3002 is the ideographic full stop; exactly one means the warning is a single sentence.
    QCOMPARE(warned.text.count(QChar(0x3002)), 1); // one sentence
    QVERIFY(!console.view().ButtonApply()->isEnabled());
}

// A store that fails is reported where it happened; "应用" stays on.
void TestBackupSetView::failedStoreKeepsApplyOn() {
    FakeVolumeTable volumes;
    volumes.Add({"/", DriveKind::Fixed, 0x1u});
    Console console(volumes);
    // Replaces the store step with one that throws CatalogueError, so the view must catch it, show
    // the message with an error icon and leave Apply enabled for a retry.
    console.view().saveSettings = []() -> bool {
        throw CatalogueError(QStringLiteral("database is locked"));
    };
    console.AddSource("/srv/a");
    console.ChooseTarget("/srv/t");
    // click() is used instead of calling ButtonApplyClick so that the button's signal connection
    // is exercised too.
    console.view().ButtonApply()->click();
    QCOMPARE(console.prompts.asked().size(), 1);
    QCOMPARE(console.prompts.asked().last().icon, PromptIcon::Error);
    QVERIFY(console.LastMessage().contains("database is locked"));
    QVERIFY(console.view().ButtonApply()->isEnabled());
}

// A "|" in a folder's path would end its entry in the stored list early and
// read back as another folder: such a folder is refused when it is added.
void TestBackupSetView::sourceWithABarIsRefused() {
    FakeVolumeTable volumes;
    volumes.Add({"/", DriveKind::Fixed, 0x1u});
    volumes.Add({"/media/ann/STICK", DriveKind::Removable, 0x2u});
    Console console(volumes);
    // The stick is removable, yet the only prompt is the refusal, so the "|" check runs before the
    // drive-kind question.
    console.AddSource("/media/ann/STICK/a|b/");
    QCOMPARE(console.Rows(), QStringList{});
    QCOMPARE(console.prompts.asked().size(), 1); // refused before any drive question
    QCOMPARE(console.prompts.asked().last().icon, PromptIcon::Error);
    QVERIFY2(console.LastMessage().contains("/media/ann/STICK/a|b"),
             qPrintable(console.LastMessage()));
    // Only "|" is refused; "<" and ">" inside a path survive a format-and-parse round trip
    // unchanged.
    QVERIFY(!IsStorableSourcePath("/srv/a|b"));
    QVERIFY(IsStorableSourcePath("/srv/a<b>"));
    QCOMPARE(ParseSourceList(FormatSourceList({{"/srv/a<b>", true}}).text),
             (QList<SourceEntry>{{"/srv/a<b>", true}}));
}

void TestBackupSetView::refusalsLeaveTheViewAsItWas_data() {
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QList<int>>("unchecked");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    // Each row gives the sources to add, the row indexes to uncheck, the target and the exact
    // error expected on apply.
    QTest::newRow("nothing enabled")
        << QStringList{"/srv/a", "/srv/b"} << QList<int>{0, 1} << "/srv/t/"
        << "未选中的备份源!\n请重新选择备份源";
    QTest::newRow("target inside a source")
        << QStringList{"/srv/data"} << QList<int>{} << "/srv/data/bak/"
        << "备份源包含备份目标!\n请重新选择备份源或备份目标";
    // The source holding the target is unchecked, yet the refusal still comes, so disabled sources
    // count in the containment check.
    QTest::newRow("disabled source holding the target")
        << QStringList{"/srv/a", "/srv/t"} << QList<int>{1} << "/srv/t/x/"
        << "备份源包含备份目标!\n请重新选择备份源或备份目标";
    QTest::newRow("sources containing each other")
        << QStringList{"/srv/data", "/srv/database"} << QList<int>{} << "/srv/t/"
        << "备份源相互包含!\n请重新选择备份源";
    QTest::newRow("same folder twice")
        << QStringList{"/srv/a", "/srv/a"} << QList<int>{} << "/srv/t/"
        << "备份源相互包含!\n请重新选择备份源";
}

void TestBackupSetView::refusalsLeaveTheViewAsItWas() {
    QFETCH(QStringList, sources);
    QFETCH(QList<int>, unchecked);
    QFETCH(QString, target);
    QFETCH(QString, message);
    FakeVolumeTable volumes;
    volumes.Add({"/", DriveKind::Fixed, 0x1u});
    Console console(volumes);
    for (const QString& source : sources)
        console.AddSource(source);
    for (int row : unchecked)
        console.view().ListViewSource()->topLevelItem(row)->setCheckState(0, Qt::Unchecked);
    console.ChooseTarget(target);
    // The rows are captured before applying so a refusal can be shown to leave them exactly as
    // they were.
    const QStringList rows = console.Rows();
    QVERIFY(console.view().ButtonApply()->isEnabled());
    console.view().ButtonApplyClick();
    QCOMPARE(console.LastMessage(), message);
    QCOMPARE(console.prompts.asked().last().icon, PromptIcon::Error);
    QCOMPARE(console.Rows(), rows);
    QVERIFY(console.view().ButtonApply()->isEnabled());
    BackupProperties stored;
    QVERIFY(LoadSettings(stored));
    // LoadSettings succeeds with nothing applied, and the empty source list proves the refusal
    // stored nothing.
    QCOMPARE(stored.asSourceDirectory, QString()); // nothing was stored
}

void TestBackupSetView::driveRulesForSources_data() {
    // Kind and answer are carried as ints and cast back; an answer of 0 queues no answer.
    // Removable and network drives ask a Yes/No question, a CD-ROM is refused outright, and fixed
    // or unknown drives add the source silently.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("added");
    const QString removable = "最好不要选择移动设备作为备份源\a\n是否继续";
    const QString network = "最好不要选择网络映射盘作为备份源\a\n是否继续";
    QTest::newRow("removable, yes") << int(DriveKind::Removable) << int(Yes) << removable << true;
    QTest::newRow("removable, no") << int(DriveKind::Removable) << int(No) << removable << false;
    QTest::newRow("network, yes") << int(DriveKind::Remote) << int(Yes) << network << true;
    QTest::newRow("network, no") << int(DriveKind::Remote) << int(No) << network << false;
    QTest::newRow("cd-rom") << int(DriveKind::CdRom) << 0 << "不可以选择光盘作为备份源!" << false;
    QTest::newRow("fixed") << int(DriveKind::Fixed) << 0 << QString() << true;
    QTest::newRow("undetermined") << int(DriveKind::Unknown) << 0 << QString() << true;
}

void TestBackupSetView::driveRulesForSources() {
    QFETCH(int, kind);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(bool, added);
    FakeVolumeTable volumes;
    volumes.Add({"/", DriveKind::Fixed, 0x1u});
    volumes.Add({"/media/ann/STICK", DriveKind(kind), 0x2u});
    Console console(volumes);
    if (answer)
        console.prompts.setNextAnswer(PromptButton(answer));
    console.AddSource("/media/ann/STICK/photos/");
    // An added source appears enabled, without the trailing slash it was picked with.
    QCOMPARE(console.Rows(), added ? QStringList{">/media/ann/STICK/photos"} : QStringList{});
    QCOMPARE(console.LastMessage(), question);
    if (answer) {
        // Questions default to No, so a dismissed prompt does not add a risky source.
        QCOMPARE(console.prompts.asked().last().defaultButton, No);
        QCOMPARE(console.prompts.asked().last().buttons, int(Yes | No));
    }
    QCOMPARE(console.prompts.unexpected(), 0);
}

void TestBackupSetView::ramDiskSourceIsRefused() {
    REQUIRE_VOLUME(TestVolume::Kind::Tmpfs);
    // Uses a real tmpfs volume: a source there, its root or a folder below it as target, must be
    // refused, and the target edit stays empty.
    auto ram = TestVolume::Tmpfs(4);
    QVERIFY(ram);
    Console console;
    console.AddSource(ram->mountPoint());
    QCOMPARE(console.Rows(), QStringList{});
    QCOMPARE(console.LastMessage(), QString("不可以选择虚拟内存磁盘作为备份源!"));
    console.ChooseTarget(ram->mountPoint() + "/t");
    QCOMPARE(console.LastMessage(), QString("不可以选择虚拟内存磁盘作为备份目标!"));
    QVERIFY(console.view().EditSelectBackupPath()->text().isEmpty());
    // The target rule: a folder on no volume cannot be a target.
    console.ChooseTarget("/media/nobody/GONE/backup");
    QCOMPARE(console.LastMessage(), QString("备份目标磁盘不能正确识别!"));
}

void TestBackupSetView::folderThatIsNotLocalIsRefused() {
    Console console;
    // A URL-style path is refused with an information icon, not an error.
    console.AddSource("smb://server/share/docs");
    QCOMPARE(console.Rows(), QStringList{});
    QCOMPARE(console.LastMessage(), QString("此版软件只支持映射驱动器"));
    QCOMPARE(console.prompts.asked().last().icon, PromptIcon::Information);
    // An empty folder from the picker counts as a cancel: no prompt is shown and the target is
    // left alone.
    console.prompts.setNextFolder(QString()); // cancelled: nothing asked, nothing changes
    const int asked = console.prompts.asked().size();
    console.view().ButtonSelectBackupPathClick();
    QCOMPARE(console.prompts.asked().size(), asked);
}

void TestBackupSetView::rootFolderStaysAsSlash() {
    FakeVolumeTable volumes;
    volumes.Add({"/", DriveKind::Fixed, 0x1u});
    Console console(volumes);
    // The root keeps its single slash instead of being trimmed to an empty path like other
    // trailing slashes.
    console.AddSource("/");
    QCOMPARE(console.Rows(), QStringList{">/"});
}

void TestBackupSetView::deleteAsksFirst() {
    FakeVolumeTable volumes;
    volumes.Add({"/", DriveKind::Fixed, 0x1u});
    Console console(volumes);
    console.AddSource("/srv/a");
    console.AddSource("/srv/b");
    // Called directly while the button is disabled and no row is selected, the handler asks the
    // user to pick an item.
    console.view().ButtonDelDirClick();
    QCOMPARE(console.LastMessage(), QString("请选择要删除的项目!"));
    console.view().ListViewSource()->topLevelItem(1)->setSelected(true);
    QVERIFY(console.view().ButtonDelDir()->isEnabled());
    // Answering No keeps both rows; the next call with Yes removes the selected row, and with no
    // selection left the button turns off.
    console.prompts.setNextAnswer(No);
    console.view().ButtonDelDirClick();
    QCOMPARE(console.LastMessage(), QString("确实要删除备份文件夹 \"/srv/b\" ?"));
    QCOMPARE(console.Rows().size(), 2);
    console.prompts.setNextAnswer(Yes);
    console.view().ButtonDelDirClick();
    QCOMPARE(console.Rows(), QStringList{">/srv/a"});
    QVERIFY(!console.view().ButtonDelDir()->isEnabled());
}

void TestBackupSetView::applyButtonNeedsRowsAndATarget() {
    FakeVolumeTable volumes;
    volumes.Add({"/", DriveKind::Fixed, 0x1u});
    Console console(volumes);
    console.AddSource("/srv/a");
    // Apply needs at least one source and a target; the chosen target gets a trailing slash.
    QVERIFY(!console.view().ButtonApply()->isEnabled()); // no target yet
    console.ChooseTarget("/srv/t");
    QVERIFY(console.view().ButtonApply()->isEnabled());
    QCOMPARE(console.view().EditSelectBackupPath()->text(), QString("/srv/t/"));
    // Opening the view again discards what was not applied.
    console.form.MMB_PropertiesClick();
    QCOMPARE(console.Rows(), QStringList{});
    QVERIFY(console.view().EditSelectBackupPath()->text().isEmpty());
}

QTEST_MAIN(TestBackupSetView)
#include "tst_backupsetview.moc"
