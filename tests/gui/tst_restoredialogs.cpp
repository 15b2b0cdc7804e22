#include "gui/DlgYesOrNo.h"
#include "gui/Dpi.h"
#include "gui/RestoreTreeModel.h"
#include "gui/RestoreTreeView.h"
#include "gui/TreeSelectDlg.h"
#include "gui/WidgetPrompts.h"
#include "restore/RestoreTree.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

using namespace quorvel;

Q_DECLARE_METATYPE(quorvel::PromptButton)

namespace {

// Fills the dialog's tree with the given files (paths from the root).
void FillWith(TTreeSelectDlg& dialog, const QStringList& files) {
    dialog.Model()->Fill([&files](RestoreTree& tree) {
        for (const QString& file : files)
            tree.AddPathToTree(file.split(QLatin1Char('/')), true);
        return FillResult::Filled;
    });
}

QModelIndex IndexOf(const TTreeSelectDlg& dialog, const QString& path) {
    const RestoreNodeId node = dialog.Model()->Tree().FindPath(path);
    if (node == kNoRestoreNode)
        return {};
    return dialog.Model()->IndexOf(node);
}

bool Checked(const TTreeSelectDlg& dialog, const QString& path) {
    return IndexOf(dialog, path).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

// A real click on the node's check box.
void ClickBox(TTreeSelectDlg& dialog, const QString& path) {
    RestoreTreeView* view = dialog.TreeViewSelect();
    const QModelIndex index = IndexOf(dialog, path);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->CheckBoxRect(index).center());
}

// Runs check on the modal dialog once it is up, while open() shows it.
void WhileModal(const std::function<void(QWidget*)>& check, const std::function<void()>& open) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = nullptr;
        if (QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()) != nullptr; },
                            5000)) {
            seen = true;
            check(modal);
        }
    });
    open();
    QVERIFY(seen);
}

const QStringList kFiles{"home/ann/docs/a.txt", "home/ann/docs/b.txt", "home/ann/docs/sub/c.doc",
                         "home/ann/photo.JPG",  "home/ann/photo.jpg",  "home/ann/Makefile"};

} // namespace

class TestRestoreDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void treeDialogAsDesigned();
    void iconsByExtension();
    void fileTypesHaveIconsOfTheirOwn();
    void mouseTicksTheSubtreeKeyboardOnlyTheNode();
    void fillingAgainForgetsTheTicks();
    void yesOrNoAsDesigned();
    void yesOrNoBreaksAtThePath();
    void yesOrNoAnswers_data();
    void yesOrNoAnswers();
    void promptsAskWithTheDialog();
};

void TestRestoreDialogs::treeDialogAsDesigned() {
    TTreeSelectDlg dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("选择恢复数据"));
    QCOMPARE(dialog.size(), QSize(Scaled(412), Scaled(336)));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.Label5()->text(), QStringLiteral("选择需要恢复的数据"));
    QCOMPARE(dialog.CheckBoxTmp()->text(),
             QStringLiteral("单击复选框，选择您想恢复的目录或者文件。"));
    QCOMPARE(dialog.TreeViewSelect()->size(), QSize(Scaled(377), Scaled(252)));
    QCOMPARE(dialog.TreeViewSelect()->indentation(), Scaled(19));
    QCOMPARE(dialog.OKBtn()->text(), QStringLiteral("确定"));
    QVERIFY(dialog.OKBtn()->isDefault());
    QCOMPARE(dialog.CancelBtn()->text(), QStringLiteral("取消"));

    FillWith(dialog, kFiles);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The instruction box stays ticked however it is clicked.
    QVERIFY(dialog.CheckBoxTmp()->isChecked());
    QTest::mouseClick(dialog.CheckBoxTmp(), Qt::LeftButton);
    QVERIFY(dialog.CheckBoxTmp()->isChecked());
    // Labels cannot be edited: neither a double click nor F2 opens an editor.
    RestoreTreeView* view = dialog.TreeViewSelect();
    const QModelIndex home = IndexOf(dialog, "home");
    QVERIFY(!(home.flags() & Qt::ItemIsEditable));
    view->setCurrentIndex(home);
    QTest::keyClick(view, Qt::Key_F2);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(home).center());
    QVERIFY(view->findChild<QLineEdit*>() == nullptr);
    QCOMPARE(home.data().toString(), QStringLiteral("home"));

    // OK and Cancel close with their results.
    QTest::mouseClick(dialog.CancelBtn(), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    dialog.show();
    QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// Folders show image 0; files the icon of their extension, one image per
// extension (exactly as written), whether or not such a file exists.
void TestRestoreDialogs::iconsByExtension() {
    TTreeSelectDlg dialog;
    FillWith(dialog, kFiles);
    const RestoreTreeModel& model = *dialog.Model();
    auto image = [&](const QString& path) {
        return model.ImageOf(model.NodeOf(IndexOf(dialog, path)));
    };
    QCOMPARE(image("home/ann/docs"), int(FileIconList::kFolderImage));
    QCOMPARE(image("home/ann/docs/sub"), int(FileIconList::kFolderImage));
    QVERIFY(image("home/ann/docs/a.txt") != FileIconList::kFolderImage);
    QCOMPARE(image("home/ann/docs/b.txt"), image("home/ann/docs/a.txt"));
    QVERIFY(image("home/ann/photo.JPG") != image("home/ann/photo.jpg"));
    QCOMPARE(dialog.ImageList().Count(), 1 + 5);
    const QStringList extensions{"", ".JPG", ".doc", ".jpg", ".txt"};
    QStringList cached;
    for (const auto& [extension, index] : dialog.ImageList().IconCache()) {
        cached.append(extension);
        QVERIFY(!dialog.ImageList().Icon(index).isNull());
    }
    QCOMPARE(cached, extensions);
    QVERIFY(!IndexOf(dialog, "home/ann/Makefile").data(Qt::DecorationRole).value<QIcon>().isNull());

    // The list keeps its images from one filling to the next.
    FillWith(dialog, {"srv/x.txt", "srv/y.pdf"});
    QCOMPARE(model.ImageOf(model.NodeOf(IndexOf(dialog, "srv/x.txt"))),
             dialog.ImageList().IconCache().at(".txt"));
    QCOMPARE(dialog.ImageList().Count(), 1 + 6);
}

// Under a bare window manager (no icon theme named) a text and a picture
// still get different icons, and a long name is whole in its tooltip.
void TestRestoreDialogs::fileTypesHaveIconsOfTheirOwn() {
    const QString theme = QIcon::themeName();
    const QStringList searchPaths = QIcon::themeSearchPaths();
    // Where a desktop session finds its themes (the offscreen platform names none).
    QIcon::setThemeSearchPaths(searchPaths + QStringList{"/usr/share/icons"});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    TTreeSelectDlg dialog;
    const QString longName = QString(60, QChar(0x6587)) + ".txt";
    FillWith(dialog, {"srv/a.txt", "srv/b.png", "srv/" + longName});
    const auto icon = [&](const QString& path) {
        return IndexOf(dialog, path).data(Qt::DecorationRole).value<QIcon>();
    };
    const QString text = icon("srv/a.txt").name();
    const QString picture = icon("srv/b.png").name();
    QIcon::setThemeName(theme);
    QIcon::setThemeSearchPaths(searchPaths);
    QVERIFY(!text.isEmpty());
    QVERIFY2(text != picture, qPrintable(text));
    QCOMPARE(IndexOf(dialog, "srv/" + longName).data(Qt::ToolTipRole).toString(), longName);
}

// A box ticked with the mouse takes everything below it along, never the
// boxes above; a box toggled with the space key changes only itself.
void TestRestoreDialogs::mouseTicksTheSubtreeKeyboardOnlyTheNode() {
    TTreeSelectDlg dialog;
    FillWith(dialog, kFiles);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    RestoreTreeView* view = dialog.TreeViewSelect();
    view->expandAll();

    ClickBox(dialog, "home/ann/docs");
    for (const QString& path :
         QStringList{"home/ann/docs", "home/ann/docs/a.txt", "home/ann/docs/b.txt",
                     "home/ann/docs/sub", "home/ann/docs/sub/c.doc"})
        QVERIFY2(Checked(dialog, path), qPrintable(path));
    for (const QString& path : QStringList{"home", "home/ann", "home/ann/photo.jpg"})
        QVERIFY2(!Checked(dialog, path), qPrintable(path));

    // Unticking one file leaves its folders ticked.
    ClickBox(dialog, "home/ann/docs/sub/c.doc");
    QVERIFY(!Checked(dialog, "home/ann/docs/sub/c.doc"));
    QVERIFY(Checked(dialog, "home/ann/docs/sub"));
    QVERIFY(Checked(dialog, "home/ann/docs"));
    QCOMPARE(dialog.CheckedPaths(), QStringList({"home/ann/docs/a.txt", "home/ann/docs/b.txt"}));

    // The keyboard: the folder alone.
    view->setCurrentIndex(IndexOf(dialog, "home/ann/docs"));
    QTest::keyClick(view, Qt::Key_Space);
    QVERIFY(!Checked(dialog, "home/ann/docs"));
    QVERIFY(Checked(dialog, "home/ann/docs/a.txt"));
    view->setCurrentIndex(IndexOf(dialog, "home/ann"));
    QTest::keyClick(view, Qt::Key_Space);
    QVERIFY(Checked(dialog, "home/ann"));
    QVERIFY(!Checked(dialog, "home/ann/photo.jpg"));
    QVERIFY(!Checked(dialog, "home/ann/docs"));

    // Unticking a folder with the mouse clears everything below it.
    ClickBox(dialog, "home/ann/docs/a.txt");
    QVERIFY(!Checked(dialog, "home/ann/docs/a.txt"));
    ClickBox(dialog, "home/ann/docs/a.txt");
    QVERIFY(Checked(dialog, "home/ann/docs/a.txt"));
    ClickBox(dialog, "home/ann");
    QVERIFY(!Checked(dialog, "home/ann"));
    QVERIFY(dialog.CheckedPaths().isEmpty());
    // A click beside the box ticks nothing.
    const QModelIndex photo = IndexOf(dialog, "home/ann/photo.jpg");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(photo).center());
    QVERIFY(!Checked(dialog, "home/ann/photo.jpg"));
}

void TestRestoreDialogs::fillingAgainForgetsTheTicks() {
    TTreeSelectDlg dialog;
    FillWith(dialog, kFiles);
    dialog.Model()->SetSubtreeChecked(IndexOf(dialog, "home"), true);
    QCOMPARE(dialog.CheckedPaths().size(), kFiles.size());
    FillWith(dialog, kFiles);
    QVERIFY(dialog.CheckedPaths().isEmpty());
    QCOMPARE(dialog.Model()->rowCount(IndexOf(dialog, "home/ann")), 4);
}

void TestRestoreDialogs::yesOrNoAsDesigned() {
    TDlgYesOrNo dialog;
    QCOMPARE(dialog.size(), QSize(Scaled(343), Scaled(109)));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.font().family(), QStringLiteral("宋体"));
    QCOMPARE(dialog.font().pointSize(), 9);
    QCOMPARE(dialog.ImageIcon()->geometry(), QRect(Scaled(16), Scaled(16), Scaled(32), Scaled(32)));
    QVERIFY(!dialog.ImageIcon()->pixmap().isNull());
    QCOMPARE(dialog.MemoMsg()->geometry(), QRect(Scaled(56), Scaled(16), Scaled(281), Scaled(55)));
    QVERIFY(dialog.MemoMsg()->isReadOnly());
    QCOMPARE(dialog.MemoMsg()->frameShape(), QFrame::NoFrame);
    const QList<std::pair<QPushButton*, QString>> buttons{{dialog.ButtonYes(), "是(&Y)"},
                                                          {dialog.ButtonYesToAll(), "全是(&A)"},
                                                          {dialog.ButtonNo(), "否(&N)"},
                                                          {dialog.ButtonNoToAll(), "全不(&o)"}};
    const int lefts[] = {12, 92, 180, 260};
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        QCOMPARE(buttons[i].first->text(), buttons[i].second);
        QCOMPARE(buttons[i].first->geometry(),
                 QRect(Scaled(lefts[i]), Scaled(74), Scaled(75), Scaled(25)));
    }
}

// The path and the question each keep their place: the question on a line
// of its own, never broken inside.
void TestRestoreDialogs::yesOrNoBreaksAtThePath() {
    TDlgYesOrNo dialog;
    dialog.SetMessage("/home/ann/很长的文件夹名称/季度报告/最终版本/预算.xls 已存在!是否覆盖?");
    QCOMPARE(dialog.MemoMsg()->toPlainText(),
             QString("/home/ann/很长的文件夹名称/季度报告/最终版本/预算.xls\n已存在!是否覆盖?"));
}

void TestRestoreDialogs::yesOrNoAnswers_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<PromptButton>("answer");
    QTest::newRow("是") << "ButtonYes" << Yes;
    QTest::newRow("全是") << "ButtonYesToAll" << YesToAll;
    QTest::newRow("否") << "ButtonNo" << No;
    QTest::newRow("全不") << "ButtonNoToAll" << NoToAll;
    QTest::newRow("Alt+A") << "alt+a" << YesToAll;
    QTest::newRow("Alt+O") << "alt+o" << NoToAll;
    // As in a message box, the letters work without Alt too.
    QTest::newRow("Y") << "y" << Yes;
    QTest::newRow("N") << "n" << No;
    QTest::newRow("A") << "a" << YesToAll;
    QTest::newRow("O") << "o" << NoToAll;
    QTest::newRow("Enter on the first button") << "enter" << Yes;
    QTest::newRow("Escape") << "escape" << No;
    QTest::newRow("close box") << "close" << No;
}

// Each answer as the user gives it: a click, a key, Escape or the window's
// close box (which the window system delivers as a close request).
void TestRestoreDialogs::yesOrNoAnswers() {
    QFETCH(QString, how);
    QFETCH(PromptButton, answer);
    TDlgYesOrNo dialog;
    dialog.setWindowTitle("提示");
    dialog.SetMessage("/home/ann/a.txt 已存在!是否覆盖?");
    WhileModal(
        [&](QWidget* modal) {
            QCOMPARE(modal, &dialog);
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            if (how.startsWith("Button"))
                QTest::mouseClick(dialog.findChild<QPushButton*>(how), Qt::LeftButton);
            else if (how == "alt+a")
                QTest::keyClick(&dialog, Qt::Key_A, Qt::AltModifier);
            else if (how == "alt+o")
                QTest::keyClick(&dialog, Qt::Key_O, Qt::AltModifier);
            else if (how.size() == 1)
                QTest::keyClick(&dialog, how.at(0).toLatin1());
            else if (how == "enter")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else if (how == "escape")
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.windowHandle()->close();
        },
        [&] { dialog.exec(); });
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.Answer(), answer);
}

// The window's prompts ask the overwrite question in the dialog, with the
// caller's caption and message.
void TestRestoreDialogs::promptsAskWithTheDialog() {
    WidgetPrompts prompts;
    PromptButton answer = NoButton;
    WhileModal(
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<TDlgYesOrNo*>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("提示"));
            // The question on a line of its own, after the path.
            QCOMPARE(dialog->MemoMsg()->toPlainText(), QStringLiteral("/r/a\n已存在!是否覆盖?"));
            QTest::mouseClick(dialog->ButtonNoToAll(), Qt::LeftButton);
        },
        [&] { answer = prompts.AskYesOrNo("提示", "/r/a 已存在!是否覆盖?"); });
    QCOMPARE(answer, NoToAll);
}

QTEST_MAIN(TestRestoreDialogs)
#include "tst_restoredialogs.moc"
