// What quorvel-cli writes for people: help that is Chinese and fits a
// terminal, one-line messages, the progress bar.
#include "cli/CommandLine.h"
#include "cli/ConsolePrompts.h"
#include "cli/TerminalProgress.h"

#include <QRegularExpression>
#include <QTest>

using namespace quorvel;

class TestCliText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void helpIsChineseAndFits_data();
    void helpIsChineseAndFits();
    void displayWidth_data();
    void displayWidth();
    void messagesAreOneLine();
    void barFitsItsLine();
};

void TestCliText::helpIsChineseAndFits_data() {
    QTest::addColumn<QString>("command");
    for (const char* command : {"", "backup", "restore", "versions", "disks", "verify", "status",
                                "rebuild", "init", "config"})
        QTest::newRow(*command ? command : "program") << QString::fromLatin1(command);
}

void TestCliText::helpIsChineseAndFits() {
    QFETCH(QString, command);
    const QString help = HelpText(command);
    QVERIFY(help.startsWith("用法：quorvel-cli "));
    QVERIFY(help.contains("退出码：\n  0  "));
    QVERIFY(help.contains("  -h, --help"));
    // The options every command takes.
    if (!command.isEmpty())
        for (const char* common : {"--quiet", "--json", "--password-file <文件>"})
            QVERIFY2(help.contains(QLatin1String("  ") + QString::fromUtf8(common)), common);
    // None of Qt's English words for the parts of a help text.
    for (const char* english : {"Usage", "Options", "Arguments", "Displays"})
        QVERIFY2(!help.contains(QLatin1String(english)), english);
    for (const QString& line : help.split('\n'))
        QVERIFY2(DisplayWidth(line) <= 80, qPrintable(line));
    QVERIFY(HelpText("nothing").isEmpty());
}

void TestCliText::displayWidth_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("latin") << "abc" << 3;
    QTest::newRow("chinese") << "备份" << 4;
    QTest::newRow("full-width punctuation") << "（，）" << 6;
    QTest::newRow("mixed") << "--to <文件夹>" << 13;
    QTest::newRow("outside the basic plane") << QString::fromUcs4(U"\U00020000") << 2;
}

void TestCliText::displayWidth() {
    QFETCH(QString, text);
    QTEST(DisplayWidth(text), "width");
}

void TestCliText::messagesAreOneLine() {
    QCOMPARE(OneLine(QStringLiteral("源位置不存在\a\n是否选择新的恢复位置?")),
             QStringLiteral("源位置不存在 是否选择新的恢复位置?"));
    QCOMPARE(OneLine(QStringLiteral("a\tb\x1b[2Jc")), QStringLiteral("a b[2Jc"));
}

void TestCliText::barFitsItsLine() {
    TerminalProgress progress(ProgressStyle::None);
    progress.SetOverallMaximum(10);
    for (int i = 0; i < 3; ++i)
        progress.StepOverallProgress();
    progress.ShowCopyProgress(0, 4096);
    progress.ShowCopyProgress(2048, 4096);
    progress.ShowFileName(QStringLiteral("/很长的/文件夹/名字/") + QString(80, 'x') + ".txt");
    for (const int columns : {80, 120}) {
        const QString bar = progress.BarText(columns);
        QVERIFY2(DisplayWidth(bar) < columns, qPrintable(bar));
        QVERIFY(bar.contains("3/10 个文件  2.0 KB  "));
        QVERIFY(bar.contains("剩余 "));
    }
    // A narrow terminal: the line still never reaches its last column, and
    // the count of files stays as long as it fits.
    for (const int columns : {1, 8, 12, 20, 30, 40, 50}) {
        const QString bar = progress.BarText(columns);
        QVERIFY2(DisplayWidth(bar) < qMax(columns, 2), qPrintable(bar));
        if (columns >= 12)
            QVERIFY2(bar.contains("3/10 个文件"), qPrintable(bar));
    }
    // The end of the name shows when it is cut.
    QVERIFY(progress.BarText(120).endsWith("xxx.txt"));
    QVERIFY(progress.BarText(120).contains("…"));
}

QTEST_GUILESS_MAIN(TestCliText)
#include "tst_clitext.moc"
