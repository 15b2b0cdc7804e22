/*
 * Replaces the live catalogue with the copy a backup left in a folder. The copy is checked to
 * exist first. Then the instance lock and the program-folder lock are taken, in that order and
 * under the holder name kRebuildHolder, so that neither the desktop program nor another run uses
 * the catalogue meanwhile. RebuildCatalogue does the work starting from the default properties.
 * Its catalogue errors become CommandErrors, and a false result reports that the old catalogue is
 * unchanged.
 */
#include "cli/RebuildCommand.h"

#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueStore.h"
#include "cli/CatalogueAccess.h"
#include "config/CatalogueRebuild.h"
#include "config/SettingsStore.h"
#include "engine/RunLockText.h"
#include "engine/TextForms.h"
#include "platform/ConsoleStreams.h"
#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramFolderLock.h"

namespace quorvel {

namespace {

constexpr char kRebuildHolder[] = "quorvel-cli rebuild";

} // namespace

ExitCode RunRebuildCommand(const QString& folder) {
    const QString absolute = WithTrailingSlash(AbsolutePathOf(folder));
    const QString copy = absolute + QLatin1String(kCatalogueCopyName);
    // The copy is checked before any lock is taken, so a wrong folder fails at once without
    // holding anything.
    if (!IsRegularFile(copy))
        throw CommandError(QStringLiteral("%1 中没有备份记录副本（%2）。")
                               .arg(LogText(absolute), QLatin1String(kCatalogueCopyName)));
    UseProgramFolder(true, true);
    InstanceLock lock;
    if (!lock.Acquire(QByteArray(kRebuildHolder)))
        throw CommandError(
            QStringLiteral("Quorvel文件快备或另一个备份正在运行，现在不能重建备份"
                           "系统；请在窗口中选择“重建备份系统”，或等它结束后再试。"));
    ProgramFolderLock folderLock;
    const ProgramFolderLock::Outcome locked =
        folderLock.Take(ProgramFolder(), QLatin1String(kRebuildHolder));
    // Any outcome other than Held is turned into the refusal text that matches that outcome.
    if (locked != ProgramFolderLock::Outcome::Held)
        throw CommandError(RunLockRefusal(ProgramFolder(), QStringLiteral("重建备份系统"), locked));
    RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
    BackupProperties properties = DefaultBackupProperties();
    bool done = false;
    QString keptAs;
    try {
        // keptAs is filled only when the old catalogue was renamed aside, and the notice below
        // depends on it.
        done = RebuildCatalogue(absolute, properties, &keptAs);
    } catch (const CatalogueIoError& error) {
        throw CommandError(NotReadableNowText(CatalogueFilePath(), error));
    } catch (const CatalogueError& error) {
        throw CommandError(QStringLiteral("重建备份系统出错：") + error.message());
    }
    if (!done)
        throw CommandError(QStringLiteral("恢复备份记录失败! %1 不能读取（已损坏，或者数据库密码"
                                          "不同），或者不是当前格式的备份记录；原来的备份记录"
                                          "没有改变。")
                               .arg(LogText(copy)));
    if (!keptAs.isEmpty())
        WriteLine(ConsoleStream::Out,
                  QStringLiteral("原来的备份记录数据库已损坏或无法打开，已改名保留为：") +
                      LogText(keptAs));
    WriteLine(ConsoleStream::Out, QStringLiteral("成功恢复备份记录! 来自 ") + LogText(copy));
    return ExitCode::Success;
}

} // namespace quorvel
