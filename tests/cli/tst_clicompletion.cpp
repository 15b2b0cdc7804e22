// The shell completion shipped for quorvel-cli loads in bash and zsh and
// offers the commands.
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

// Every shell starts in this folder, so the scripts are reached by relative name:
// ./quorvel-cli.bash for bash, and _quorvel-cli with $PWD for zsh.
const QString kCompletion = QStringLiteral(QUORVEL_COMPLETION_DIR);

// exitCode stays -1 when the shell does not finish in time, so the checks for 0 fail rather than
// pass on empty output.
struct Shell {
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits at most 30 seconds; on a timeout it returns the empty result without reading output,
// otherwise both streams are decoded as UTF-8.
Shell RunShell(const QString& shell, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(kCompletion);
    process.start(shell, arguments);
    Shell result;
    if (!process.waitForFinished(30000))
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace

class TestCliCompletion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bashLoadsAndCompletes();
    void zshLoads();
};

// The steps are joined by &&, so any failing step ends the shell with a non-zero status; the
// output is one line per echo: the complete -p spec, then the candidates for con, then those for
// config sch.
void TestCliCompletion::bashLoadsAndCompletes() {
    // Registered for the command, and a first word completes to the commands.
    const Shell shell = RunShell(
        QStringLiteral("bash"),
        {QStringLiteral("-c"),
         QStringLiteral("source ./quorvel-cli.bash && complete -p quorvel-cli && "
                        "COMP_WORDS=(quorvel-cli con) COMP_CWORD=1 && _quorvel_cli && "
                        "echo \"${COMPREPLY[*]}\" && "
                        "COMP_WORDS=(quorvel-cli config sch) COMP_CWORD=2 && _quorvel_cli && "
                        "echo \"${COMPREPLY[*]}\"")});
    QVERIFY2(shell.exitCode == 0, qPrintable(shell.err));
    // value() gives an empty string for a missing line, so short output fails the comparisons
    // instead of reading out of range.
    const QStringList lines = shell.out.split(QLatin1Char('\n'));
    QVERIFY2(lines.value(0).contains(QLatin1String("-F _quorvel_cli quorvel-cli")),
             qPrintable(shell.out));
    QCOMPARE(lines.value(1), QStringLiteral("config"));
    QCOMPARE(lines.value(2), QStringLiteral("schedule"));
}

void TestCliCompletion::zshLoads() {
    if (QStandardPaths::findExecutable(QStringLiteral("zsh")).isEmpty())
        QSKIP("zsh is not installed");
    // -f skips the user's startup files; zsh -n parses the script without running it, and compinit
    // then maps quorvel-cli to its function in _comps.
    const Shell shell = RunShell(QStringLiteral("zsh"),
                                 {QStringLiteral("-f"), QStringLiteral("-c"),
                                  QStringLiteral("zsh -n _quorvel-cli && fpath=($PWD $fpath) && "
                                                 "autoload -Uz compinit && compinit -D -u && "
                                                 "print -r -- ${_comps[quorvel-cli]}")});
    QVERIFY2(shell.exitCode == 0, qPrintable(shell.err));
    // trimmed() drops the newline that print adds.
    QCOMPARE(shell.out.trimmed(), QStringLiteral("_quorvel-cli"));
}

QTEST_GUILESS_MAIN(TestCliCompletion)
#include "tst_clicompletion.moc"
