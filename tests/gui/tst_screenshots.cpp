/*
 * Takes pictures of the program's windows on a real X server and checks each window while it is on
 * the screen. Each test slot builds windows and hands them to Shoot: the main console through its
 * views, the standalone dialogs, the prompts' message boxes and folder chooser, and the popup and
 * tray tip. Shoot waits until the window is exposed and framed, grabs its area from the screen,
 * saves it as a PNG, compares the caption read back with xprop, then runs CheckTexts. Problems are
 * collected in problems_ rather than failing at once, so each slot reports all of them together in
 * its final QVERIFY2. initTestCase must run first: it skips everything off xcb and sets the output
 * folder and file-name tag.
 */
#include "CatalogueRows.h"
#include "RecordingNotifier.h"
#include "ScriptedPrompts.h"
#include "TestFolder.h"
#include "gui/BackupHistoryView.h"
#include "gui/BackupSetView.h"
#include "gui/ChangeDiskDlg.h"
#include "gui/DiskLabelView.h"
#include "gui/DlgYesOrNo.h"
#include "gui/Dpi.h"
#include "gui/ElidedLabel.h"
#include "gui/MainForm.h"
#include "gui/ModeSetDlg.h"
#include "gui/ProgressPanel.h"
#include "gui/PushForm.h"
#include "gui/RebuildView.h"
#include "gui/RestoreTreeModel.h"
#include "gui/RestoreTreeView.h"
#include "gui/RestoreView.h"
#include "gui/TrayTip.h"
#include "gui/TreeSelectDlg.h"
#include "gui/WidgetPrompts.h"
#include "gui/WindowPlacement.h"
#include "gui/WorkLogDialog.h"
#include "platform/ChineseTranslation.h"
#include "restore/RestoreRun.h"
#include "support/ConsoleFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <functional>

using namespace quorvel;
using namespace quorvel::test;

// Pictures of every window of the program, taken from a real X server with a
// window manager and a tray (scripts/screenshots.sh runs this at 96 and 144
// pixels per inch), and checked while they are on the screen: no text wider
// than the control that shows it, every caption exactly as designed, no
// character the font cannot draw, and no English word in Qt's own texts.
class TestScreenshots : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Runs before each test slot, so problems found in one slot never fail the next.
    void init() { problems_.clear(); }
    void console();
    void dialogs();
    void messageBoxes();
    void folderChooser();
    void popupAndTip();
    void qtOwnTexts();

private:
    void Shoot(QWidget* window, const QString& name, const QString& caption);
    void ShootModal(const QString& name, const QString& caption, const std::function<void()>& open);
    void CheckTexts(QWidget* window, const QString& name);
    void CheckEnglish(const QString& text, const QString& where);
    void CheckGlyphs(const QString& text, const QFont& font, const QString& where);
    void Problem(const QString& where, const QString& what);

    // Folder the pictures are written to: QUORVEL_SCREENSHOT_DIR if set, else the current
    // directory.
    QString folder_;
    // Suffix of every file name, so runs at different scales do not overwrite each other; by
    // default the rounded pixels per inch.
    QString tag_;
    // One "where: what" line per problem found; each slot verifies it is empty at its end.
    QStringList problems_;
};

namespace {

// Shows a caption as drawn, without mnemonic markers. A doubled ampersand is first parked as \x01
// so removing the single ones cannot eat it, then restored as one ampersand: "是(&Y)" becomes
// "是(Y)" and "A&&B" becomes "A&B".
QString WithoutMnemonics(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// The caption as the window manager shows it: the window's _NET_WM_NAME.
QString X11Caption(QWidget* window) {
    // Asks xprop for the _NET_WM_NAME of the window's X id and decodes the quoted value it prints.
    QProcess xprop;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A fixed UTF-8 locale, so the form of xprop's output does not depend on the locale of the
    // session running the tests.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    xprop.setProcessEnvironment(environment);
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window->windowHandle()->winId()),
                 QStringLiteral("-notype"), QStringLiteral("_NET_WM_NAME")});
    // On a timeout this returns a marker text that never matches a caption, so Shoot records a
    // problem instead of hanging.
    if (!xprop.waitForFinished(10000))
        return QStringLiteral("<xprop did not answer>");
    const QByteArray out = xprop.readAllStandardOutput().trimmed();
    // The value lies between the first and the last double quote; without such a pair the raw
    // output and stderr go into the text returned, which then shows up in the problem.
    const qsizetype first = out.indexOf('"');
    const qsizetype last = out.lastIndexOf('"');
    if (first < 0 || last <= first)
        return QStringLiteral("<no caption on window %1: %2 %3>")
            .arg(window->windowHandle()->winId())
            .arg(QString::fromUtf8(out), QString::fromUtf8(xprop.readAllStandardError()));
    QByteArray bytes;
    const QByteArray quoted = out.mid(first + 1, last - first - 1);
    // Undoes xprop's escapes byte by byte: a backslash and an octal digit take three digits as one
    // byte ("\346" gives 0xE6), any other backslash keeps the next character (\" gives "). Chinese
    // characters arrive as several octal bytes, hence decoding as UTF-8 only once all bytes are
    // collected.
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == '\\' && i + 3 < quoted.size() && quoted[i + 1] >= '0' &&
            quoted[i + 1] <= '7') {
            bytes.append(char(quoted.mid(i + 1, 3).toInt(nullptr, 8)));
            i += 3;
        } else if (quoted[i] == '\\' && i + 1 < quoted.size()) {
            bytes.append(quoted[++i]);
        } else {
            bytes.append(quoted[i]);
        }
    }
    return QString::fromUtf8(bytes);
}

// One colour all over: nothing of the window was on the screen.
bool IsBlank(const QImage& image) {
    // A null grab counts as blank too, so Shoot retries it.
    if (image.isNull())
        return true;
    // Compares every third pixel in both directions, a ninth of the image, with the top-left one;
    // any difference means something was drawn.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

// True when the widget or any ancestor is an item view other than a header; CheckTexts then treats
// a combo's items as data shown by the view and skips the English check for them, while header
// labels are still checked.
bool IsItemView(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(w) && !qobject_cast<const QHeaderView*>(w))
            return true;
    return false;
}

} // namespace

void TestScreenshots::Problem(const QString& where, const QString& what) {
    problems_.append(where + QStringLiteral(": ") + what);
}

// Everything here is only meaningful on xcb, so the whole class skips elsewhere; the translation
// must install, or Qt's own texts would stay English and qtOwnTexts would fail.
void TestScreenshots::initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("pictures are taken from a real X server: run scripts/screenshots.sh");
    QVERIFY2(InstallChineseTranslation(*QCoreApplication::instance()),
             "Qt's Chinese translation is missing (Debian qt6-translations-l10n)");
    folder_ = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR", QDir::currentPath());
    QVERIFY(QDir().mkpath(folder_));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Logical dots per inch times the device pixel ratio, rounded: 96 at a ratio of 1.5 gives the
    // tag 144.
    tag_ = qEnvironmentVariable(
        "QUORVEL_SCREENSHOT_TAG",
        QString::number(qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio())));
    // The window manager's tray: the console and its balloon belong there.
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
}

// Reports every run of two or more ASCII letters not in the allowed list, so single letters such
// as the Y of "是(Y)" pass. The allowed list is matched per run, so "Quorvel文件快备" passes because
// its letter run is exactly "Quorvel".
void TestScreenshots::CheckEnglish(const QString& text, const QString& where) {
    static const QStringList allowed = {QStringLiteral("Quorvel"), QStringLiteral("Backup"),
                                        QStringLiteral("KB"),      QStringLiteral("MB"),
                                        QStringLiteral("GB"),      QStringLiteral("TB")};
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    // A menu item's shortcut ("Ctrl+Z" after a tab) names keys, not words.
    const QString shown = WithoutMnemonics(text).section(QLatin1Char('\t'), 0, 0);
    for (const QString& token : shown.split(QRegularExpression(QStringLiteral("\\s+")))) {
        // Whole whitespace-separated tokens with a slash are skipped, so folder names inside a
        // path are never flagged.
        if (token.contains(QLatin1Char('/')))
            continue; // a path
        for (auto match = word.globalMatch(token); match.hasNext();) {
            const QString found = match.next().captured();
            if (!allowed.contains(found))
                Problem(where, QStringLiteral("English word \"%1\" in \"%2\"").arg(found, text));
        }
    }
}

// Walks code points (UCS-4), so a character outside the basic plane is tested once and not as two
// halves. Control characters, DEL and spaces are skipped as nothing is drawn for them.
void TestScreenshots::CheckGlyphs(const QString& text, const QFont& font, const QString& where) {
    const QFontMetrics metrics(font);
    for (const uint ch : text.toUcs4()) {
        if (ch < 0x20 || ch == 0x7f || QChar::isSpace(ch))
            continue;
        if (!metrics.inFontUcs4(ch))
            Problem(where, QStringLiteral("U+%1 cannot be drawn with %2 in \"%3\"")
                               .arg(ch, 4, 16, QLatin1Char('0'))
                               .arg(QFontInfo(font).family(), text));
    }
}

// Checks the window and every visible descendant that belongs to the same top-level window, so a
// child dialog is left to its own Shoot. Which checks run depends on the first matching type in
// the chain below: labels, buttons, group boxes and combos also have their width checked, while
// line edits, text edits, headers and menu bars get only glyph and, for the last two, English
// checks.
void TestScreenshots::CheckTexts(QWidget* window, const QString& name) {
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    CheckGlyphs(window->windowTitle(), window->font(), name + QStringLiteral(" caption"));
    CheckEnglish(window->windowTitle(), name + QStringLiteral(" caption"));
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || widget->window() != window)
            continue;
        // Names the widget by its object name, else by its class name, so each problem says which
        // control it is about.
        const QString where =
            name + QLatin1Char(' ') +
            (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                            : widget->objectName());
        const QFontMetrics metrics = widget->fontMetrics();
        const bool userData = IsItemView(widget);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // Only a label with a buddy draws its ampersand as a mnemonic; otherwise the text is
            // measured as written.
            const QString text = label->buddy() ? WithoutMnemonics(label->text()) : label->text();
            // Rich text is drawn by a document, not by these metrics, so it is not measured.
            if (text.isEmpty() || Qt::mightBeRichText(text))
                continue;
            CheckGlyphs(text, label->font(), where);
            // ElidedLabel texts get the glyph check but no English check.
            if (!qobject_cast<ElidedLabel*>(label))
                CheckEnglish(text, where);
            // The room for the text is the contents rectangle shrunk by the label's margin on
            // every side.
            const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                              -label->margin(), -label->margin());
            // A wrapping label fails when the height it needs at its current width is more than it
            // has.
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height())
                    Problem(where, QStringLiteral("\"%1\" needs more height than %2")
                                       .arg(text)
                                       .arg(label->height()));
            } else {
                // Without wrapping, the text's bounding box in a practically unlimited rectangle
                // with the label's alignment must fit its width exactly and its height within two
                // pixels.
                const QRect need = metrics.boundingRect(QRect(0, 0, 100000, 100000),
                                                        int(label->alignment()), text);
                // Lines may lose a pixel of the font's leading, not more.
                if (need.width() > room.width() || need.height() > room.height() + 2)
                    Problem(where, QStringLiteral("\"%1\" is %2×%3, its label %4×%5")
                                       .arg(text)
                                       .arg(need.width())
                                       .arg(need.height())
                                       .arg(room.width())
                                       .arg(room.height()));
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            const QString text = WithoutMnemonics(button->text());
            if (text.isEmpty())
                continue;
            CheckGlyphs(text, button->font(), where);
            CheckEnglish(text, where);
            // For a push button the need is the text's advance plus the style's button margin and
            // two frame widths, plus the icon and four pixels when there is one: a 60-pixel text,
            // a margin of 6 and a frame of 2 need 70. Check and radio buttons use their size hint,
            // which already counts the indicator.
            int need = metrics.horizontalAdvance(text);
            if (qobject_cast<QPushButton*>(button)) {
                const QStyle* style = button->style();
                need += style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                        2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
                if (!button->icon().isNull())
                    need += button->iconSize().width() + 4;
            } else {
                need = button->sizeHint().width();
            }
            if (need > button->width())
                Problem(where, QStringLiteral("\"%1\" needs %2 pixels, the button has %3")
                                   .arg(text)
                                   .arg(need)
                                   .arg(button->width()));
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            if (group->title().isEmpty())
                continue;
            CheckGlyphs(group->title(), group->font(), where);
            CheckEnglish(group->title(), where);
            // Twelve pixels are added to the title's width for the space the group's frame takes
            // around it.
            if (metrics.horizontalAdvance(WithoutMnemonics(group->title())) + 12 > group->width())
                Problem(where,
                        QStringLiteral("title \"%1\" wider than its group").arg(group->title()));
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // The combo's edit field as the style lays it out, so items are compared with the
            // space they are drawn in rather than the whole combo.
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                               QStyle::SC_ComboBoxEditField, combo);
            for (int i = 0; i < combo->count(); ++i) {
                const QString text = combo->itemText(i);
                CheckGlyphs(text, combo->font(), where);
                if (!userData)
                    CheckEnglish(text, where);
                if (metrics.horizontalAdvance(text) > field.width())
                    Problem(where, QStringLiteral("item \"%1\" wider than the field").arg(text));
            }
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            CheckGlyphs(edit->text(), edit->font(), where);
            CheckGlyphs(edit->placeholderText(), edit->font(), where);
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
            CheckGlyphs(memo->toPlainText(), memo->font(), where);
        } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
            CheckGlyphs(rich->toPlainText(), rich->font(), where);
        } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
            for (int i = 0; i < header->count(); ++i) {
                // Hidden sections are never shown, so only visible headers are checked; headers
                // get no width check.
                if (header->isSectionHidden(i))
                    continue;
                const QString text =
                    header->model()->headerData(i, header->orientation()).toString();
                CheckGlyphs(text, header->font(), where);
                CheckEnglish(text, where);
            }
        } else if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
            // Covers the bar's titles and one level of their menus' items; CheckEnglish gets the
            // raw text as it removes mnemonics itself.
            for (QAction* menu : bar->actions()) {
                CheckGlyphs(WithoutMnemonics(menu->text()), bar->font(), where);
                CheckEnglish(menu->text(), where);
                if (menu->menu())
                    for (QAction* item : menu->menu()->actions()) {
                        CheckGlyphs(WithoutMnemonics(item->text()), menu->menu()->font(), where);
                        CheckEnglish(item->text(), where);
                    }
            }
        }
    }
}

// Must be called with the window already shown; it waits for exposure itself.
void TestScreenshots::Shoot(QWidget* window, const QString& name, const QString& caption) {
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Tooltips, popups and frameless windows get no frame from the window manager, so neither the
    // frame wait nor raising applies to them.
    const bool framed = !(window->windowFlags() & Qt::FramelessWindowHint) &&
                        window->windowType() != Qt::ToolTip && window->windowType() != Qt::Popup;
    if (framed) {
        // Framed by the window manager, and laid out again after it.
        if (!QTest::qWaitFor([window] { return !window->windowHandle()->frameMargins().isNull(); },
                             3000))
            Problem(name, QStringLiteral("never framed by the window manager"));
        // Raised and activated so no other window covers the area grabbed from the screen.
        window->raise();
        window->activateWindow();
    }
    // Time for the window to lay itself out again once framed.
    QTest::qWait(400);
    // Taken again until the window is on the screen (a window shown again may
    // be mapped a moment later).
    QPixmap picture;
    // Up to twenty grabs 200 ms apart, about four seconds, until the picture is not one colour.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QRect area = window->frameGeometry();
        // Grabs the screen area of the frame geometry, not the widget, so the window manager's
        // frame and title are in the picture.
        picture = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        if (!IsBlank(picture.toImage()))
            break;
        QTest::qWait(200);
    }
    if (IsBlank(picture.toImage()))
        Problem(name, QStringLiteral("the picture is blank"));
    // Files are named name-tag.png, for example welcome-144.png.
    const QString file = QStringLiteral("%1/%2-%3.png").arg(folder_, name, tag_);
    QVERIFY2(picture.save(file), qPrintable(file));
    // A null caption (the popup and the tray tip) skips the caption check.
    if (!caption.isNull()) {
        const QString shown = X11Caption(window);
        if (shown != caption)
            Problem(name, QStringLiteral("caption \"%1\", expected \"%2\"").arg(shown, caption));
    }
    CheckTexts(window, name);
}

// A modal window opened by open(): taken once it is up, then closed.
void TestScreenshots::ShootModal(const QString& name, const QString& caption,
                                 const std::function<void()>& open) {
    // The single shot runs once open() is inside the modal's event loop; qWaitFor keeps events
    // flowing while it looks for the modal.
    bool taken = false;
    QTimer::singleShot(0, this, [&] {
        QWidget* modal = nullptr;
        const bool up = QTest::qWaitFor(
            [&] {
                modal = QApplication::activeModalWidget();
                return modal != nullptr;
            },
            5000);
        Q_UNUSED(up); // taken stays false without it
        if (modal) {
            Shoot(modal, name, caption);
            taken = true;
            // Closed and, for a dialog, rejected so the event loop inside open() returns and the
            // slot can go on.
            modal->close();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
    });
    open();
    // Fails when no modal came up within five seconds, naming the picture.
    QVERIFY2(taken, qPrintable(name));
}

void TestScreenshots::console() {
    test::TestProgramFolder program;
    test::ScriptedPrompts prompts;
    test::RecordingNotifier notifier;
    // Main window built with scripted prompts and a recording notifier; FormCreate must succeed
    // before it is shown.
    TMainForm form(prompts, SystemVolumes(), test::SeamsWith(nullptr, &notifier));
    QVERIFY(form.FormCreate());
    Settings(form).asSourceDirectory = ">/home/ann/文档|</srv/照片|";
    Settings(form).asDestinationDirectory = "/media/ann/备份盘/backup/";
    form.show();
    // The window is designed with its frame: 420 × 370 at 96 pixels per inch.
    QVERIFY(QTest::qWaitFor([&] { return !form.windowHandle()->frameMargins().isNull(); }, 3000));
    // (A pixel either way where a scale of 1.5 rounds the frame's width.)
    const QSize designed = WindowPlacement::WindowSizeFor(PixelsPerInch());
    // The frame's size must match the designed size within one pixel in each direction.
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(form.frameGeometry().width() - designed.width()) <= 1 &&
                                  qAbs(form.frameGeometry().height() - designed.height()) <= 1,
                              qPrintable(QStringLiteral("frame %1×%2")
                                             .arg(form.frameGeometry().width())
                                             .arg(form.frameGeometry().height())),
                              3000);
    const QString title = QStringLiteral("Quorvel文件快备");
    // The first tick sets the window's stacking (the window is made anew)
    // and withdraws the welcome balloon: both before the pictures.
    QTRY_VERIFY_WITH_TIMEOUT(FirstTickDone(form), 5000);
    QTest::qWait(300);

    // Each menu handler switches the console to a view; the picture is taken straight after.
    form.PM_ShowClick();
    Shoot(&form, "welcome", title);
    form.MMF_RevertDBClick();
    RebuildView(form)->EditRevertDBPath()->setText("/media/ann/备份盘/backup/");
    Shoot(&form, "rebuild", title);
    form.MMB_BackupClick();
    Shoot(&form, "immediate-backup", title);
    form.MMB_PropertiesClick();
    Shoot(&form, "backup-set", title);
    // A catalogue of two backup disks to choose from.
    const test::CatalogueRows rows;
    // Two tasks on two disks and their files, so the restore view has a tree to offer.
    rows.AddTask(1, "2024-05-01 10:00:00", 0x1A2B3C4Du, "/home/ann/文档",
                 "/media/ann/备份盘/backup/");
    rows.AddTask(2, "2024-06-01 10:00:00", 0x5E6F7A8Bu, "/home/ann/照片",
                 "/media/ann/新盘/backup/");
    rows.AddDisk(1, 0x1A2B3C4Du);
    rows.AddDisk(2, 0x5E6F7A8Bu);
    for (const char* name : {"报告.doc", "预算.xls", "说明.txt", "合同.pdf"})
        rows.AddFile(1, "/", QString::fromUtf8(name), 1000);
    rows.AddFile(1, "/2023/", "年度总结.odt", 2000);
    rows.AddFile(1, "/2023/", "会议记录.html", 3000);
    for (const char* name : {"海边.jpg", "山顶.png", "生日.mp4"})
        rows.AddFile(2, "/", QString::fromUtf8(name), 4000);
    form.MMR_RevertClick();
    bool chosen = false;
    // The select button's click only returns when the tree dialog closes, so the dialog is handled
    // from this single shot. It expands the tree, ticks the third level below the root's first
    // child with a real click, takes the picture and accepts with OK.
    QTimer::singleShot(0, this, [&] {
        TTreeSelectDlg* dialog = TreeSelectDialog(form);
        if (!QTest::qWaitFor([&] { return QApplication::activeModalWidget() == dialog; }, 5000))
            return;
        RestoreTreeView* tree = dialog->TreeViewSelect();
        tree->expandAll();
        const QModelIndex home = dialog->Model()->index(0, 0, dialog->Model()->index(0, 0));
        const QModelIndex ann = dialog->Model()->index(0, 0, home);
        const QModelIndex documents = dialog->Model()->index(0, 0, ann);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->CheckBoxRect(documents).center());
        Shoot(dialog, "tree-select", QStringLiteral("选择恢复数据"));
        chosen = documents.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        QTest::mouseClick(dialog->OKBtn(), Qt::LeftButton);
    });
    // The file icons of a desktop that names its icon theme.
    const QString theme = QIcon::themeName();
    // The icon theme is switched only while the dialog is open and restored straight after, so
    // later pictures keep the session's theme.
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    RestoreView(form)->ButtonSelectRevertFile()->click();
    QIcon::setThemeName(theme);
    // Both checks together show that the ticked folder reached the restore view.
    QVERIFY(chosen);
    QVERIFY(RestoreView(form)->ButtonRevert()->isEnabled());
    Shoot(&form, "restore", title);
    // Two of the documents backed up again: the view goes back to the first
    // backup's state, its tree and plan with the older copies.
    rows.AddTask(3, "2024-07-01 10:00:00", 0x1A2B3C4Du, "/home/ann/文档",
                 "/media/ann/备份盘/backup/");
    for (const char* name : {"报告.doc", "预算.xls"})
        rows.AddFile(3, "/", QString::fromUtf8(name), 1500);
    form.MMR_RevertClick();
    QComboBox* times = RestoreView(form)->ComboRevertTime();
    // Three tasks are recorded by now, and the test expects four entries in the time combo.
    QCOMPARE(times->count(), 4);
    times->setCurrentIndex(times->findText(QStringLiteral("2024-05-01 10:00:00")));
    RestoreView(form)->ComboRevertTimeChange();
    bool chosenThen = false;
    QTimer::singleShot(0, this, [&] {
        TTreeSelectDlg* dialog = TreeSelectDialog(form);
        if (!QTest::qWaitFor([&] { return QApplication::activeModalWidget() == dialog; }, 5000))
            return;
        const QModelIndex home = dialog->Model()->index(0, 0, dialog->Model()->index(0, 0));
        const QModelIndex documents =
            dialog->Model()->index(0, 0, dialog->Model()->index(0, 0, home));
        // Ticks the subtree through the model, not by a click, since no picture is taken of this
        // dialog.
        dialog->Model()->SetSubtreeChecked(documents, true);
        // The photos were backed up later: the tree of that time lacks them.
        chosenThen =
            documents.data(Qt::CheckStateRole).toInt() == Qt::Checked &&
            dialog->Model()->Tree().FindPath(QStringLiteral("/home/ann/照片")) == kNoRestoreNode;
        QTest::mouseClick(dialog->OKBtn(), Qt::LeftButton);
    });
    RestoreView(form)->ButtonSelectRevertFile()->click();
    QVERIFY(chosenThen);
    QVERIFY(RestoreView(form)->ButtonRevert()->isEnabled());
    // The report backed up again comes from the first backup's versions folder.
    const RestoreQueue& then = RestoreView(form)->Queue();
    // One queue entry is expected, and the report in it must come from the versions folder of the
    // chosen time rather than from the newer copy.
    QCOMPARE(then.size(), 1);
    const auto report =
        std::find_if(then[0].Files.cbegin(), then[0].Files.cend(), [](const RestoreFile& file) {
            return file.SourcePath.endsWith(QStringLiteral("报告.doc"));
        });
    QVERIFY(report != then[0].Files.cend());
    QCOMPARE(report->StoredPath,
             QStringLiteral("/media/ann/备份盘/backup/Quorvel.Versions/2024-05-01 10.00.00/"
                            "BackupDisk/home/ann/文档/报告.doc"));
    Shoot(&form, "restore-at-time", title);
    form.MMM_MarkClick();
    Shoot(&form, "disk-labels", title);
    // The first disk's label counts its older copies apart.
    QTreeWidget* disks = DiskLabelView(form)->ListViewDisk();
    // The first disk is selected and its click handler called directly; the fifth label text must
    // count the older copies apart.
    disks->setCurrentItem(disks->topLevelItem(0));
    DiskLabelView(form)->ListViewDiskClick();
    QCOMPARE(DiskLabelView(form)->LabelTexts().value(4), QStringLiteral("0（另有旧版本 2 个）"));
    Shoot(&form, "disk-label-versions", title);
    form.MMH_AboutClick();
    Shoot(&form, "about", title);

    form.PM_ShowClick();
    // The progress panel is filled by hand with lines, a long file name and a status text, so its
    // picture shows a running backup.
    Views(form)->setCurrentWidget(View(form, Panel::Progress));
    LabelTaskName(form)->setText("系统正在备份数据！");
    for (int i = 0; i < 5; ++i)
        Progress(form).ShowProgressLine(QString("备份 成功 /home/ann/文档/报告%1.doc").arg(i));
    Progress(form).ShowFileName(
        "/home/ann/文档/很长的文件夹名称/另一层/季度报告/最终版本/预算.xls");
    Progress(form).SetStatusText("系统正在备份数据！");
    Shoot(&form, "progress-backup", title);
    // A restore starts from the restore view, whose line stays in the status bar.
    form.MMR_RevertClick();
    // EnterRestoring and LeaveRestoring are called as a pair around the restore picture.
    form.EnterRestoring();
    for (int i = 0; i < 5; ++i)
        Progress(form).ShowProgressLine(QString("成功恢复文件 /home/ann/文档/报告%1.doc").arg(i));
    Progress(form).ShowFileName(
        "/home/ann/文档/很长的文件夹名称/另一层/季度报告/最终版本/预算.xls");
    Shoot(&form, "progress-restore", title);
    form.LeaveRestoring();
    Views(form)->setCurrentWidget(View(form, Panel::RestoreSummary));
    // A summary with counts, bytes, a failed file and two cancelled files, turned into lines for
    // the summary view.
    RevertFileInfo info;
    info.RestoredCount = 12;
    info.RestoredBytes = 3567104;
    info.FailedFiles = QStringList{"/home/ann/文档/2023/会议记录.html"};
    info.CancelledFiles = QStringList{"/home/ann/文档/报告.doc", "/home/ann/文档/预算.xls"};
    MemoCollect(form)->setPlainText(RestoreSummaryLines(info).join(QLatin1Char('\n')));
    Shoot(&form, "restore-summary", title);

    QVERIFY2(problems_.isEmpty(), qPrintable(problems_.join(QLatin1Char('\n'))));
}

void TestScreenshots::dialogs() {
    test::ScriptedPrompts prompts;
    // A window of its own for each picture: one shown again may be mapped
    // elsewhere by the window manager.
    for (const int mode : {3, 2, 1}) {
        TModeSetDlg strategy;
        BackupStrategy chosen;
        chosen.mode = mode;
        chosen.isWaitNext = 0;
        strategy.LoadStrategy(chosen);
        strategy.show();
        Shoot(&strategy, QStringLiteral("strategy-%1").arg(mode), QStringLiteral("备份策略"));
    }
    for (const bool full : {true, false}) {
        // The same long destination in both states, so the picture shows how each message fits a
        // long path.
        TChangeDiskDlg change(prompts, "/media/ann/备份盘/很长的备份文件夹名称/第二层/backup/");
        change.SetFull(full);
        change.show();
        Shoot(&change,
              full ? QStringLiteral("change-disk-full") : QStringLiteral("change-disk-gone"),
              QStringLiteral("提示"));
    }
    TDlgYesOrNo question;
    question.setWindowTitle(QStringLiteral("提示"));
    question.SetMessage(QStringLiteral("/home/ann/文档/很长的文件夹名称/季度报告/最终版本/预算.xls "
                                       "已存在!是否覆盖?"));
    question.show();
    Shoot(&question, QStringLiteral("yes-or-no"), QStringLiteral("提示"));

    // Six tasks of ten lines each in the work log.
    QStringList log;
    for (int day = 1; day <= 6; ++day) {
        const QString start = QStringLiteral("2024-03-0%1 10:00:00").arg(day);
        log += {start + QStringLiteral("  文件备份开始"),
                QStringLiteral("备份目标：/media/ann/备份盘/backup/"),
                QStringLiteral("备份 失败 /home/ann/文档/预算.xls"),
                QStringLiteral("    原因：文件正被其他程序使用"),
                start + QStringLiteral("  文件备份结束"),
                QStringLiteral("本次成功备份 1200 个文件"),
                QStringLiteral("总大小 3    MB "),
                QStringLiteral("备份时间: "),
                start,
                QString(38, QLatin1Char('-'))};
    }
    // Three tasks, newest first: files 1200, 600 and 400; bytes 3 << 20, 3 << 24 and 3 << 28, that
    // is 3, 48 and 768 MB.
    QList<TaskHistoryEntry> tasks;
    const QStringList starts{QStringLiteral("2024-03-06 10:00:00"),
                             QStringLiteral("2024-03-05 10:00:00"),
                             QStringLiteral("2024-03-04 10:00:00")};
    for (int i = 0; i < starts.size(); ++i) {
        TaskHistoryEntry task;
        task.startText = starts.at(i);
        task.disks = i == 1 ? QStringList{QStringLiteral("0001"), QStringLiteral("0002")}
                            : QStringList{QStringLiteral("0001")};
        task.sourceFolders = {QStringLiteral("/home/ann/文档"), QStringLiteral("/home/ann/照片")};
        task.files = 1200 / (i + 1);
        task.bytes = qint64(3) << (20 + 4 * i);
        task.failures = 1;
        task.logFirstLine = 10 * (5 - i);
        task.logLastLine = 10 * (5 - i) + 8;
        tasks.append(task);
    }
    BackupHistoryView history(tasks, log, nullptr);
    history.show();
    Shoot(&history, QStringLiteral("backup-history"), QStringLiteral("备份历史"));
    WorkLogDialog workLog(log, 40, 48, nullptr);
    workLog.show();
    Shoot(&workLog, QStringLiteral("work-log"), QStringLiteral("工作日志"));
    QVERIFY2(problems_.isEmpty(), qPrintable(problems_.join(QLatin1Char('\n'))));
}

void TestScreenshots::messageBoxes() {
    WidgetPrompts prompts;
    // Each prompt opens a modal box, so ShootModal takes it and closes it, letting the call
    // return.
    ShootModal("box-notice", "提示",
               [&] { prompts.Inform(QStringLiteral("请指定最近备份的位置")); });
    ShootModal("box-question", "退出系统", [&] {
        prompts.ShowMessage(
            {QStringLiteral("退出系统"),
             QStringLiteral(
                 "您确定要退出Quorvel文件快备吗？\n提示：退出备份系统后，将无法执行备份任务。"),
             PromptIcon::Question, Yes | No, No, true});
    });
    ShootModal("box-refusal", "提示", [&] {
        prompts.Refuse(QStringLiteral("备份源包含备份目标!\n请重新选择备份源或备份目标"));
    });
    QVERIFY2(problems_.isEmpty(), qPrintable(problems_.join(QLatin1Char('\n'))));
}

void TestScreenshots::folderChooser() {
    WidgetPrompts prompts;
    ShootModal("folder-chooser", "选择源文件夹",
               [&] { prompts.ChooseFolder(QStringLiteral("选择源文件夹"), QString()); });
    QVERIFY2(problems_.isEmpty(), qPrintable(problems_.join(QLatin1Char('\n'))));
}

void TestScreenshots::popupAndTip() {
    // The popup's timer is stopped, and it is moved to its resting top and put in its resting
    // phase, so the picture shows it at rest and it does not move or close during the shot.
    QPointer<TPushForm> popup = ShowNotification("本次成功备份 1234 个文件", "总大小 12.3 MB ",
                                                 "备份时间: \n2024-06-03 10:30:00");
    QVERIFY(popup);
    popup->Timer()->stop();
    popup->move(popup->x(), popup->RestTop());
    popup->phase = TPushForm::Resting;
    Shoot(popup, "popup", QString());
    popup->close();

    QSystemTrayIcon icon(QIcon(QStringLiteral(":/icons/app.png")));
    icon.show();
    // Waits until the tray reports the icon at a place the tip knows how to handle before placing
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(TTrayTip::IsKnownPlace(icon.geometry()), 5000);
    TTrayTip tip(QStringLiteral("提示"), QStringLiteral("欢迎使用Quorvel文件快备"));
    const QScreen* screen = QGuiApplication::screenAt(icon.geometry().center());
    QVERIFY(screen);
    // Placed from the icon's rectangle and the full and available areas of the screen the icon is
    // on.
    tip.PlaceAt(icon.geometry(), screen->geometry(), screen->availableGeometry());
    tip.show();
    Shoot(&tip, "tray-tip", QString());
    // At the tray icon, not somewhere else on the screen.
    const QRect near =
        icon.geometry().adjusted(-tip.width(), -tip.height() - 20, tip.width(), tip.height() + 20);
    QVERIFY2(near.contains(tip.frameGeometry()),
             qPrintable(QStringLiteral("tip at %1,%2, icon at %3,%4")
                            .arg(tip.x())
                            .arg(tip.y())
                            .arg(icon.geometry().x())
                            .arg(icon.geometry().y())));
    QVERIFY2(problems_.isEmpty(), qPrintable(problems_.join(QLatin1Char('\n'))));
}

// Qt's own texts the user meets: the edit fields' menu and standard buttons.
void TestScreenshots::qtOwnTexts() {
    // Qt's standard edit menus and buttons take their texts from the translation installed in
    // initTestCase.
    QLineEdit edit(QStringLiteral("/home/ann"));
    QPlainTextEdit memo(QStringLiteral("/home/ann"));
    // createStandardContextMenu hands ownership of the menu to the caller, so unique_ptr deletes
    // it.
    const std::unique_ptr<QMenu> editMenu(edit.createStandardContextMenu());
    const std::unique_ptr<QMenu> memoMenu(memo.createStandardContextMenu());
    for (const QMenu* menu : {editMenu.get(), memoMenu.get()})
        for (const QAction* action : menu->actions())
            CheckEnglish(action->text(), QStringLiteral("context menu"));
    // The four standard buttons the program's prompts use; their texts must not stay English.
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Yes | QDialogButtonBox::No);
    for (const QAbstractButton* button : buttons.buttons())
        CheckEnglish(button->text(), QStringLiteral("standard button"));
    QVERIFY2(problems_.isEmpty(), qPrintable(problems_.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
