/*
 * Builds the user-facing texts for a program-folder run lock that could not be had: who holds it,
 * read from its note, or that no lock file could be made.
 */
#include "engine/RunLockText.h"

#include "engine/TextForms.h"

namespace quorvel {

QString RunLockHolderText(const ProgramFolderLock::Holder& holder) {
    // A pid of zero or less means the note gave no holder.
    if (holder.pid <= 0)
        return QStringLiteral("另一个程序");
    if (holder.program.isEmpty())
        return QStringLiteral("进程 %1").arg(holder.pid);
    return QStringLiteral("%1（进程 %2）").arg(holder.program).arg(holder.pid);
}

QString RunLockRefusal(const QString& folder, const QString& task,
                       ProgramFolderLock::Outcome outcome) {
    // Unavailable: the lock file itself could not be made, so no holder is named.
    if (outcome == ProgramFolderLock::Outcome::Unavailable)
        return QStringLiteral("不能在程序文件夹 %1 中建立运行锁（%2），现在不能%3。")
            .arg(LogText(folder), QLatin1String(kProgramFolderLockName), task);
    const ProgramFolderLock::Holder holder = ProgramFolderLock::HolderOf(folder);
    // A command-line backup holding the lock gets its own text with its process number.
    if (holder.program == QLatin1String(kCommandLineBackupLockHolder))
        return QStringLiteral("另一个命令行备份任务（quorvel-cli backup）正在进行（进程 %1），"
                              "请等它结束后再试。")
            .arg(holder.pid);
    // Any other holder is described by RunLockHolderText, with the folder in its log form.
    return QStringLiteral("%1 正在使用程序文件夹 %2；为了不同时写入备份记录，现在不能%3，"
                          "请等它结束后再试。")
        .arg(RunLockHolderText(holder), LogText(folder), task);
}

} // namespace quorvel
